// What the backup of a pass is made of and how it goes back: the panel's identity, read before
// the first erase and kept in the journal with the sectors, and the put-back of those sectors.
// The pass that owns them in the right order is engine/guarded_pass.h.
//
// A chip here has these operations, each returning 0 or its failure:
//   ReadDpcd(std::uint32_t address, std::uint8_t length, std::uint8_t* buffer)
//   ReadSector(std::uint32_t address, std::uint8_t* buffer)
//   EraseSector(std::uint32_t address)
//   ProgramSector(std::uint32_t address, const std::uint8_t* data)
// Where(), a person's words for its latest failure, and
//   PanelEdid() -> std::optional<std::vector<std::uint8_t>>, the panel's EDID where it can be read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/flash_journal.h"
#include "engine/tcon_protocol.h"

// Reads what tells this panel apart for a pass over `sectors` sectors from `base`: the sink's
// identification, and the configuration region when the pass leaves it alone (it holds what was
// set for this one panel), else the sector with the firmware version when the pass leaves that.
template <class Chip>
std::int32_t ReadPanelIdentity(Chip& chip, std::uint32_t base, std::uint32_t sectors,
                               PanelIdentity& identity) {
    using protocol::flash::kConfigBase;
    using protocol::flash::kConfigBytes;
    using protocol::flash::kSectorSize;
    identity = {};
    // An EDID without its header, or too short, tells nothing.
    if (const std::optional<std::vector<std::uint8_t>> edid = chip.PanelEdid();
        edid && edid->size() >= PanelIdentity::kEdidIdFrom + PanelIdentity::kEdidIdSize &&
        std::equal(
            edid->begin(), edid->begin() + 8,
            std::array<std::uint8_t, 8>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}.begin())) {
        identity.edidRead = true;
        std::copy_n(edid->begin() + PanelIdentity::kEdidIdFrom, PanelIdentity::kEdidIdSize,
                    identity.edidId.begin());
    }
    if (const std::int32_t r = chip.ReadDpcd(PanelIdentity::kSinkIdAddress,
                                             PanelIdentity::kSinkIdSize, identity.sinkId.data());
        r != 0) {
        return r;
    }
    const std::uint32_t end = base + sectors * kSectorSize;
    const auto untouched = [&](std::uint32_t from, std::uint32_t to) {
        return to <= base || from >= end;
    };
    constexpr std::uint32_t kVersionSector = protocol::flash::kCodeVersionSector;
    if (untouched(kConfigBase, kConfigBase + kConfigBytes)) {
        identity.untouchedFrom = kConfigBase;
        identity.untouchedTo = kConfigBase + kConfigBytes;
    } else if (untouched(kVersionSector, kVersionSector + kSectorSize)) {
        identity.untouchedFrom = kVersionSector;
        identity.untouchedTo = kVersionSector + kSectorSize;
    }
    std::vector<std::uint8_t> sector(kSectorSize);
    for (std::uint32_t at = identity.untouchedFrom; at < identity.untouchedTo; at += kSectorSize) {
        if (const std::int32_t r = chip.ReadSector(at, sector.data()); r != 0) {
            return r;
        }
        identity.untouchedDigest = Crc32(sector.data(), sector.size(), identity.untouchedDigest);
    }
    return 0;
}

struct PutBackOutcome {
    bool done = false;            // every sector reads back as the journal has it
    std::uint32_t rewritten = 0;  // sectors that differed and were written again
    std::string failure;          // when not done, what failed, for a person
    std::int32_t code = 0;        // the chip's failure, when one failed
};

// Writes the journal's bytes back to the sectors that differ from them, each read back and
// compared. The status registers are the caller's to write afterwards. `progress`, when given,
// hears "Putting back" after each sector.
template <class Chip>
PutBackOutcome PutBackSectors(
    Chip& chip, const FlashBackup& backup,
    const std::function<void(const char*, std::uint32_t, std::uint32_t)>& progress = {}) {
    using protocol::flash::kSectorSize;
    PutBackOutcome outcome;
    std::vector<std::uint8_t> seen(kSectorSize);
    for (std::uint32_t i = 0; i < backup.Sectors(); ++i) {
        const std::uint32_t address = backup.base + i * kSectorSize;
        const std::uint8_t* wanted = backup.bytes.data() + i * kSectorSize;
        char at[40];
        std::snprintf(at, sizeof at, "the sector at 0x%06X: ", address);
        const auto told = [&] {
            if (progress) {
                progress("Putting back", i + 1, backup.Sectors());
            }
        };
        if (chip.ReadSector(address, seen.data()) == 0 &&
            std::equal(seen.begin(), seen.end(), wanted)) {
            told();
            continue;
        }
        std::int32_t r = chip.EraseSector(address);
        if (r == 0) {
            r = chip.ProgramSector(address, wanted);
        }
        if (r == 0) {
            r = chip.ReadSector(address, seen.data());
        }
        if (r != 0) {
            outcome.failure = at + chip.Where();
            outcome.code = r;
            return outcome;
        }
        if (!std::equal(seen.begin(), seen.end(), wanted)) {
            outcome.failure = std::string(at) + "reads back other bytes than the journal's";
            return outcome;
        }
        ++outcome.rewritten;
        told();
    }
    outcome.done = true;
    return outcome;
}

// The sectors as "0x004000-0x00FFFF", for the lines that name them.
inline std::string SectorRange(const FlashBackup& backup) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%06X-0x%06X", backup.base,
                  backup.base + static_cast<std::uint32_t>(backup.bytes.size()) - 1);
    return text;
}

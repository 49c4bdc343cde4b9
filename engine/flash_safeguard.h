// What stands between a pass's first erase and a panel that shows nothing at the next boot: the
// sectors the pass will erase and the status registers, read before the first erase and kept in
// the journal, and put back when the pass fails after it. The put-back is owed from the first
// erase on and made on whichever way the owner leaves, so no early return skips it; a journal
// stays wherever the panel could not be put back, for `tconctl recover` or the next run.
//
// A chip here has these operations, each returning 0 or its failure:
//   ReadDpcd(std::uint32_t address, std::uint8_t length, std::uint8_t* buffer)
//   ReadSector(std::uint32_t address, std::uint8_t* buffer)
//   EraseSector(std::uint32_t address)
//   ProgramSector(std::uint32_t address, const std::uint8_t* data)
// and Where(), a person's words for its latest failure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
};

// Writes the journal's bytes back to the sectors that differ from them, each read back and
// compared. The status registers are the caller's to write afterwards.
template <class Chip>
PutBackOutcome PutBackSectors(Chip& chip, const FlashBackup& backup) {
    using protocol::flash::kSectorSize;
    PutBackOutcome outcome;
    std::vector<std::uint8_t> seen(kSectorSize);
    for (std::uint32_t i = 0; i < backup.Sectors(); ++i) {
        const std::uint32_t address = backup.base + i * kSectorSize;
        const std::uint8_t* wanted = backup.bytes.data() + i * kSectorSize;
        char at[40];
        std::snprintf(at, sizeof at, "the sector at 0x%06X: ", address);
        if (chip.ReadSector(address, seen.data()) == 0 &&
            std::equal(seen.begin(), seen.end(), wanted)) {
            continue;
        }
        if (chip.EraseSector(address) != 0 || chip.ProgramSector(address, wanted) != 0 ||
            chip.ReadSector(address, seen.data()) != 0) {
            outcome.failure = at + chip.Where();
            return outcome;
        }
        if (!std::equal(seen.begin(), seen.end(), wanted)) {
            outcome.failure = std::string(at) + "reads back other bytes than the journal's";
            return outcome;
        }
        ++outcome.rewritten;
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

enum class SafeguardState {
    kNone,     // nothing kept yet: nothing may be erased
    kKept,     // the journal holds the backup: the pass may erase
    kSettled,  // the pass ended verified, or was put back; the journal is gone
    kLeft,     // the put-back failed: the journal stays
};

template <class Chip>
class FlashSafeguard {
  public:
    FlashSafeguard(Chip& chip, IFlashJournal& journal) : chip_(chip), journal_(journal) {}
    ~FlashSafeguard() { Settle(false); }
    FlashSafeguard(const FlashSafeguard&) = delete;
    FlashSafeguard& operator=(const FlashSafeguard&) = delete;

    // Reads the panel's identity and the `sectors` sectors from `base`, or takes them from a
    // journal that an earlier run left for this panel (its flash may be half written now), and
    // keeps them in the journal. `status` is the pair as this run first read it. 0 once kept;
    // otherwise a chip failure, or -1 for the journal, with Failure() saying why.
    std::int32_t Keep(const char* program, std::uint32_t imageDigest, std::uint32_t base,
                      std::uint32_t sectors, const std::array<std::uint8_t, 2>& status) {
        using protocol::flash::kSectorSize;
        FlashBackup backup;
        backup.program = program;
        backup.imageDigest = imageDigest;
        backup.base = base;
        backup.status = status;
        if (const std::int32_t r = ReadPanelIdentity(chip_, base, sectors, backup.panel); r != 0) {
            failure_ = "reading what tells the panel apart: " + chip_.Where();
            return r;
        }
        std::string error;
        const std::optional<FlashBackup> waiting = journal_.Waiting(backup.panel, error);
        if (!error.empty()) {
            failure_ = error;
            return -1;
        }
        if (waiting) {
            if (waiting->base != base || waiting->Sectors() != sectors) {
                failure_ = "a journal of an earlier pass over other sectors (" +
                           SectorRange(*waiting) + ") waits for this panel at " +
                           journal_.Where(backup.panel) + ": run tconctl recover first";
                return -1;
            }
            // Its bytes are the panel's last good state; what the flash holds now may be half
            // written, and must never be backed up over them.
            backup_ = *waiting;
            resumed_ = true;
            state_ = SafeguardState::kKept;
            return 0;
        }
        backup.bytes.resize(static_cast<std::size_t>(sectors) * kSectorSize);
        for (std::uint32_t i = 0; i < sectors; ++i) {
            if (const std::int32_t r =
                    chip_.ReadSector(base + i * kSectorSize, backup.bytes.data() + i * kSectorSize);
                r != 0) {
                failure_ = "reading the sectors to back up: " + chip_.Where();
                return r;
            }
        }
        if (!journal_.Keep(backup, error)) {
            failure_ = error;
            return -1;
        }
        backup_ = std::move(backup);
        state_ = SafeguardState::kKept;
        return 0;
    }

    // Ends the safeguard: a verified pass drops the journal; a failed one puts the backup back
    // first and drops the journal only when that succeeded. True when the panel is verified
    // either way (Outcome() says which); false leaves the journal, with Failure() saying why.
    bool Settle(bool passed) {
        if (state_ != SafeguardState::kKept) {
            return state_ == SafeguardState::kSettled;
        }
        if (!passed) {
            outcome_ = PutBackSectors(chip_, backup_);
            putBack_ = true;
            if (!outcome_.done) {
                failure_ = outcome_.failure;
                state_ = SafeguardState::kLeft;
                return false;
            }
        }
        std::string error;
        if (!journal_.Drop(backup_.panel, error)) {
            failure_ = error;
        }
        state_ = SafeguardState::kSettled;
        return true;
    }

    SafeguardState State() const { return state_; }
    bool PutBack() const { return putBack_; }
    // Whether the backup came from a journal an earlier run left.
    bool Resumed() const { return resumed_; }
    const FlashBackup& Backup() const { return backup_; }
    const PutBackOutcome& Outcome() const { return outcome_; }
    const std::string& Failure() const { return failure_; }
    std::string Where() const { return journal_.Where(backup_.panel); }

  private:
    Chip& chip_;
    IFlashJournal& journal_;
    FlashBackup backup_;
    PutBackOutcome outcome_;
    std::string failure_;
    SafeguardState state_ = SafeguardState::kNone;
    bool putBack_ = false;
    bool resumed_ = false;
};

// A journal that an earlier pass left, as the next program on the panel deals with it: whether the
// panel in front is the journal's (its identity, and a flash that a cut of the journal's pass can
// have left), and the journal's pass completed: its sectors put back where it had not verified,
// then its status registers, read back, then the journal removed. `tconctl recover` is this; every
// pass does it first (engine/guarded_pass.h).
//
// The registers here have ReadStatusReg1, ReadStatusReg2 and WriteStatusRegs (as for
// BlockProtectionLift); the chip has the flash safeguard's operations (engine/flash_safeguard.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/block_protection_lift.h"
#include "engine/flash_journal.h"
#include "engine/flash_safeguard.h"
#include "engine/tcon_protocol.h"

// A step of the pass's own that takes long: "Backing up" (reading the sectors before any erase)
// and "Putting back"; done of total sectors.
using PassProgress = std::function<void(const char* step, std::uint32_t done, std::uint32_t total)>;

namespace guarded_pass_detail {

inline std::uint32_t PagesPerSector() {
    return protocol::flash::kSectorSize / protocol::flash::kPageSize;
}

inline std::vector<std::uint32_t> PageDigests(const std::uint8_t* bytes, std::uint32_t sectors) {
    std::vector<std::uint32_t> pages;
    for (std::uint32_t at = 0; at < sectors * protocol::flash::kSectorSize;
         at += protocol::flash::kPageSize) {
        pages.push_back(Crc32(bytes + at, protocol::flash::kPageSize));
    }
    return pages;
}

inline std::string Pair(const std::array<std::uint8_t, 2>& pair) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%02X 0x%02X", pair[0], pair[1]);
    return text;
}

}  // namespace guarded_pass_detail

// What the flash in front holds against a journal: whether each page is one that a cut of its pass
// can have left (the backup's, the pass's own, or erased), and whether all hold the pass's.
struct JournalFit {
    bool fits = true;
    bool allWritten = false;
    std::uint32_t firstMisfit = 0;  // the address of the first page that fits not, when not
};

// `looked` limits the look to the sectors it answers true for (the others are taken as fitting);
// none looks at every sector.
template <class Chip>
std::int32_t FitJournal(Chip& chip, const FlashBackup& backup, JournalFit& fit,
                        const std::function<bool(std::uint32_t)>& looked = {}) {
    using protocol::flash::kPageSize;
    using protocol::flash::kSectorSize;
    fit = {};
    const bool pages = !backup.imagePages.empty();
    fit.allWritten = pages;
    std::vector<std::uint8_t> sector(kSectorSize);
    for (std::uint32_t s = 0; s < backup.Sectors(); ++s) {
        if (looked && !looked(backup.base + s * kSectorSize)) {
            fit.allWritten = false;
            continue;
        }
        if (const std::int32_t r = chip.ReadSector(backup.base + s * kSectorSize, sector.data());
            r != 0) {
            return r;
        }
        for (std::uint32_t p = 0; p < kSectorSize / kPageSize; ++p) {
            const std::uint8_t* page = sector.data() + p * kPageSize;
            const std::size_t index = s * (kSectorSize / kPageSize) + p;
            const bool written = pages && Crc32(page, kPageSize) == backup.imagePages[index];
            fit.allWritten = fit.allWritten && written;
            if (!pages || written ||
                std::equal(page, page + kPageSize,
                           backup.bytes.begin() + static_cast<std::ptrdiff_t>(index * kPageSize)) ||
                std::all_of(page, page + kPageSize, [](std::uint8_t b) { return b == 0xFF; })) {
                continue;
            }
            if (fit.fits) {
                fit.fits = false;
                fit.firstMisfit = backup.base + static_cast<std::uint32_t>(index) * kPageSize;
            }
        }
    }
    return 0;
}

// A chip that reads each sector, the sink identification and the EDID once: looking for the
// journal or previous state of a panel among many (a rework station keeps one for each panel it
// served) reads the same flash over and over. Only for reads made before anything is written.
template <class Chip>
class ReadOnceChip {
  public:
    explicit ReadOnceChip(Chip& chip) : chip_(chip) {}

    // Sectors just read, from `base`: never read again.
    void Know(std::uint32_t base, const std::vector<std::uint8_t>& bytes) {
        using protocol::flash::kSectorSize;
        for (std::size_t at = 0; at + kSectorSize <= bytes.size(); at += kSectorSize) {
            sectors_[base + static_cast<std::uint32_t>(at)].assign(
                bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + kSectorSize));
        }
    }

    std::int32_t ReadSector(std::uint32_t address, std::uint8_t* buffer) {
        auto known = sectors_.find(address);
        if (known == sectors_.end()) {
            std::vector<std::uint8_t> sector(protocol::flash::kSectorSize);
            if (const std::int32_t r = chip_.ReadSector(address, sector.data()); r != 0) {
                return r;
            }
            known = sectors_.emplace(address, std::move(sector)).first;
        }
        std::copy(known->second.begin(), known->second.end(), buffer);
        return 0;
    }
    std::int32_t ReadDpcd(std::uint32_t address, std::uint8_t length, std::uint8_t* buffer) {
        const std::uint64_t key = static_cast<std::uint64_t>(address) << 8 | length;
        auto known = dpcd_.find(key);
        if (known == dpcd_.end()) {
            std::vector<std::uint8_t> bytes(length);
            if (const std::int32_t r = chip_.ReadDpcd(address, length, bytes.data()); r != 0) {
                return r;
            }
            known = dpcd_.emplace(key, std::move(bytes)).first;
        }
        std::copy(known->second.begin(), known->second.end(), buffer);
        return 0;
    }
    std::optional<std::vector<std::uint8_t>> PanelEdid() {
        if (!edidRead_) {
            edid_ = chip_.PanelEdid();
            edidRead_ = true;
        }
        return edid_;
    }
    std::string Where() const { return chip_.Where(); }
    bool Knows(std::uint32_t address) const { return sectors_.count(address) != 0; }

  private:
    Chip& chip_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> sectors_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> dpcd_;
    bool edidRead_ = false;
    std::optional<std::vector<std::uint8_t>> edid_;
};

struct JournalLook {
    std::int32_t code = 0;  // a chip failure while looking; 0 otherwise
    std::string error;      // the journals could not be listed
    std::optional<FlashBackup> mine;
    std::uint32_t moreOfMine = 0;  // further journals of this panel (left by an earlier version)
    std::string notes;             // journals that look like this panel's and are not, for a person
};

// The journal that an earlier pass left for the panel in front, if any: one whose identity this
// panel has (read over the journal's own sectors) and whose sectors hold what a cut of its pass
// can have left. One that names a panel like this one but does not fit is another panel's: left
// alone, and said so in the notes.
template <class Chip>
JournalLook FindPanelJournal(Chip& chip, IFlashJournal& journal) {
    JournalLook look;
    for (FlashBackup& waiting : journal.AllReadable(look.error)) {
        PanelIdentity here;
        if (const std::int32_t r = ReadPanelIdentity(chip, waiting.base, waiting.Sectors(), here);
            r != 0) {
            look.code = r;
            return look;
        }
        if (!here.SamePanelAs(waiting.panel)) {
            continue;
        }
        JournalFit fit;
        if (const std::int32_t r = FitJournal(chip, waiting, fit); r != 0) {
            look.code = r;
            return look;
        }
        if (!fit.fits) {
            char at[16];
            std::snprintf(at, sizeof at, "0x%06X", fit.firstMisfit);
            look.notes += "the journal " + journal.Where(waiting) +
                          " names a panel of this model, but the flash here is not what its pass "
                          "can have left (the page at " +
                          at +
                          " is neither its backup, its pass's bytes nor erased): another "
                          "panel's, left alone";
            continue;
        }
        if (!look.mine) {
            look.mine = std::move(waiting);
        } else {
            ++look.moreOfMine;
        }
    }
    return look;
}

// The previous state of the panel in front among those kept, for a pass to replace once it has
// verified: one whose identity this panel has, read over the state's own sectors, and whose sectors
// the pass has read already hold what the state's pass wrote (or what a cut of a rollback can have
// left). A pass over other sectors does not read the state's as well: there the identity, with the
// flash that neither pass touches, tells the panels of a model apart. A rollback looks at every
// sector (FindPanelJournal).
template <class Chip>
std::optional<FlashBackup> FindKnownPanelState(ReadOnceChip<Chip>& looking, IFlashJournal& states) {
    std::string ignored;  // a state that cannot be read is no state of this panel
    for (FlashBackup& state : states.AllReadable(ignored)) {
        PanelIdentity here;
        if (ReadPanelIdentity(looking, state.base, state.Sectors(), here) != 0 ||
            !here.SamePanelAs(state.panel)) {
            continue;
        }
        JournalFit fit;
        if (FitJournal(looking, state, fit,
                       [&](std::uint32_t address) { return looking.Knows(address); }) == 0 &&
            fit.fits) {
            return std::move(state);
        }
    }
    return std::nullopt;
}

struct SettleOutcome {
    bool done = false;            // the sectors and the status registers are back, or verified
    bool journalGone = false;     // and the journal is removed
    bool putBack = false;         // sectors were put back (not a pass taken as done)
    std::uint32_t rewritten = 0;  // sectors written again
    std::int32_t code = 0;        // a chip failure, when not done
    std::string failure;          // when not done or the journal stays, for a person
};

// What a read back gives when it finds other bytes than were written (status register 1, or a
// sector put back).
inline constexpr std::int32_t kReadsOther = -1000;

// Writes the status registers back as `status` and reads status register 1 back: 0, a chip
// failure, or kReadsOther.
template <class Registers>
std::int32_t WriteStatusBack(Registers& registers, const std::array<std::uint8_t, 2>& status,
                             std::string& failure) {
    if (const std::int32_t r = registers.WriteStatusRegs(status.data()); r != 0) {
        failure =
            "writing the status registers back as " + guarded_pass_detail::Pair(status) + " failed";
        return r;
    }
    std::uint8_t seen = 0;
    if (const std::int32_t r = registers.ReadStatusReg1(seen); r != 0) {
        failure = "reading status register 1 back failed";
        return r;
    }
    constexpr std::uint8_t kBits = protocol::flash::kBlockProtectionBits;
    if ((seen & kBits) != (status[0] & kBits)) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "status register 1 reads 0x%02X after 0x%02X was written to it", seen,
                      status[0]);
        failure = text;
        return kReadsOther;
    }
    return 0;
}

// Completes what a journal's pass left: a kept journal's sectors are put back (or, with
// `takeWritten` and every page holding the pass's bytes, the pass is taken as done), then the
// status registers as the journal has them, read back, then the journal goes. The hold, when
// there is one, is the caller's.
template <class Registers, class Chip>
SettleOutcome SettleJournal(Registers& registers, Chip& chip, IFlashJournal& journal,
                            FlashBackup backup, bool takeWritten,
                            const PassProgress& progress = {}) {
    SettleOutcome outcome;
    if (backup.stage == JournalStage::kKept && takeWritten) {
        JournalFit fit;
        if (const std::int32_t r = FitJournal(chip, backup, fit); r != 0) {
            outcome.code = r;
            outcome.failure = "reading the sectors: " + chip.Where();
            return outcome;
        }
        if (fit.allWritten) {
            backup.stage = JournalStage::kVerified;
        }
    }
    std::string error;
    if (backup.stage == JournalStage::kKept) {
        BlockProtectionLift<Registers> lift(registers);
        if (const std::int32_t r = lift.Read(); r != 0) {
            outcome.code = r;
            outcome.failure = "reading the flash status registers failed";
            return outcome;
        }
        lift.OweRestoreOf(backup.status);
        if (const std::int32_t r = lift.Lift(); r != 0) {
            outcome.code = r;
            outcome.failure = "lifting the block protection failed";
            return outcome;
        }
        const PutBackOutcome put = PutBackSectors(chip, backup, progress);
        outcome.rewritten = put.rewritten;
        outcome.putBack = true;
        if (!put.done) {
            outcome.code = put.code;
            outcome.failure = "putting " + SectorRange(backup) + " back failed at " + put.failure;
            return outcome;  // the lift goes back as the journal has it, as far as the link allows
        }
        backup.stage = JournalStage::kPutBack;
        // Without the new stage the journal still puts back the same bytes: nothing lost.
        journal.Mark(backup, error);
        lift.Settled();
    }
    if (const std::int32_t r = WriteStatusBack(registers, backup.status, outcome.failure); r != 0) {
        outcome.code = r;
        return outcome;
    }
    outcome.done = true;
    outcome.journalGone = journal.Drop(backup, error);
    if (!outcome.journalGone) {
        outcome.failure =
            "the journal " + journal.Where(backup) + " could not be removed: " + error;
    }
    return outcome;
}

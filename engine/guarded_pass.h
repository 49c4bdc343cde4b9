// One pass over the flash with everything that guards it, for every program that erases: the
// machine's power read first, a journal of this panel that an earlier pass left dealt with before
// anything else, the sectors and the status registers kept in the journal before the block
// protection is lifted, the lift read back, and at the end the journal marked with the pass's
// stage before the status registers go back, and dropped only after them. The outcome is a value;
// each program turns it into its own exit code, log line or record.
// The journal left by an earlier pass is dealt with as engine/waiting_journal.h has it.
//
// The registers here have ReadStatusReg1, ReadStatusReg2 and WriteStatusRegs (as for
// BlockProtectionLift); the chip has the flash safeguard's operations (engine/flash_safeguard.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/block_protection_lift.h"
#include "engine/flash_journal.h"
#include "engine/flash_safeguard.h"
#include "engine/machine_hold.h"
#include "engine/tcon_protocol.h"
#include "engine/waiting_journal.h"

enum class PassOutcome {
    kNotStarted,   // no erase was sent: refused, or failed before the first erase
    kPowerTooLow,  // on battery below the threshold: nothing was read, erased or written
    kVerified,     // the pass's bytes are in, read back and found equal
    kPutBack,      // the sectors and the status registers are as they were
    kNotPutBack,   // some of it is not back: the journal stays for tconctl recover
};

// Why a pass that did not get its way ended, for the program's exit code.
enum class PassFailure {
    kNone,
    kChip,      // a chip operation failed: Code() is its result
    kJournal,   // the journal could not be read, kept or marked, or refuses this pass
    kReadBack,  // the status registers or a sector put back read back other than written
    kPower,     // the machine's power is too low for a pass
};

struct PassPlan {
    const char* program = "";     // who the journal says made it
    std::uint32_t base = 0;       // the first sector the pass erases
    std::uint32_t sectors = 0;    // how many
    const std::uint8_t* image{};  // what the pass writes there, `sectors` whole sectors
    std::uint32_t imageDigest = 0;
    // Also keeps the backup elsewhere (a dump the person asked for), before anything is written;
    // false with `error` stops the pass with nothing erased.
    std::function<bool(const std::vector<std::uint8_t>& bytes, std::string& error)> copy;
    // Hears the status registers as first read, before anything is kept or lifted.
    std::function<void(const std::array<std::uint8_t, 2>& status)> firstRead;
    // The status registers that a verified pass leaves (a rollback's: those of the state it writes
    // back); none for the pair as first read. A pass put back always leaves those.
    std::optional<std::array<std::uint8_t, 2>> statusAfter;
};

template <class Registers, class Chip>
class GuardedPass {
  public:
    GuardedPass(Registers& registers, Chip& chip, IFlashJournal& journal, IMachineHold* hold,
                PassProgress progress = {})
        : registers_(registers),
          chip_(chip),
          journal_(journal),
          hold_(hold),
          progress_(std::move(progress)),
          protection_(registers) {}
    ~GuardedPass() { End(false); }
    GuardedPass(const GuardedPass&) = delete;
    GuardedPass& operator=(const GuardedPass&) = delete;

    // The machine's power, read once: a program asks before it sends anything to the panel, so
    // that a battery too low costs no transaction; Begin asks when it has not, and refuses the
    // pass on a reading too low.
    const PowerReading& CheckPower() {
        if (hold_ != nullptr && !powerRead_) {
            power_ = hold_->ReadPower();
            powerRead_ = true;
        }
        return power_;
    }

    // Everything before the first erase. True when the pass may erase; otherwise the outcome is
    // not started (or power too low, or not put back where a waiting journal could not be
    // completed), with Failure() saying why.
    bool Begin(const PassPlan& plan) {
        plan_ = plan;
        if (CheckPower().verdict == PowerVerdict::kTooLow) {
            outcome_ = PassOutcome::kPowerTooLow;
            return Fail(PassFailure::kPower, 0,
                        "the machine " + power_.words + " is too low on power for a pass");
        }
        if (!DealWithWaiting()) {
            return false;
        }
        if (const std::int32_t r = protection_.Read(); r != 0) {
            return Fail(PassFailure::kChip, r, "reading the flash status registers failed");
        }
        if (plan.firstRead) {
            plan.firstRead(protection_.Saved());
        }
        backup_.program = plan.program;
        backup_.imageDigest = plan.imageDigest;
        backup_.base = plan.base;
        backup_.status = protection_.Saved();
        backup_.stage = JournalStage::kKept;
        backup_.imagePages = guarded_pass_detail::PageDigests(plan.image, plan.sectors);
        // What is read here is read once, for the look for this panel's previous state as well.
        ReadOnceChip<Chip> looking(chip_);
        if (const std::int32_t r =
                ReadPanelIdentity(looking, plan.base, plan.sectors, backup_.panel);
            r != 0) {
            return Fail(PassFailure::kChip, r,
                        "reading what tells the panel apart: " + chip_.Where());
        }
        if (!haveBytes_) {
            using protocol::flash::kSectorSize;
            backup_.bytes.resize(static_cast<std::size_t>(plan.sectors) * kSectorSize);
            for (std::uint32_t i = 0; i < plan.sectors; ++i) {
                if (const std::int32_t r = chip_.ReadSector(plan.base + i * kSectorSize,
                                                            backup_.bytes.data() + i * kSectorSize);
                    r != 0) {
                    return Fail(PassFailure::kChip, r,
                                "reading the sectors to back up: " + chip_.Where());
                }
                if (progress_) {
                    progress_("Backing up", i + 1, plan.sectors);
                }
            }
            if (!Copy()) {
                return false;
            }
            looking.Know(plan.base, backup_.bytes);
        }
        FindPrevious(looking);
        std::string error;
        if (!journal_.Keep(backup_, error)) {
            return Fail(PassFailure::kJournal, -1, error);
        }
        kept_ = true;
        Hold();
        const bool lifting = (protection_.Saved()[0] & protocol::flash::kBlockProtectionBits) != 0;
        if (const std::int32_t r = protection_.Lift(); r != 0) {
            return Fail(PassFailure::kChip, r, "lifting the block protection failed");
        }
        if (lifting) {
            // As flashrom does: a write the chip ignored (its write-protect pin held) shows only
            // when the register is read again, and every erase would then fail one by one.
            if (const std::int32_t r = protection_.Read(); r != 0) {
                return Fail(PassFailure::kChip, r, "reading status register 1 back failed");
            }
            if ((protection_.Latest()[0] & protocol::flash::kBlockProtectionBits) != 0) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "the block protection stays set: status register 1 reads 0x%02X "
                              "after it was lifted",
                              protection_.Latest()[0]);
                return Fail(PassFailure::kReadBack, kReadsOther, text);
            }
        }
        begun_ = true;
        return true;
    }

    // The pass's erases go through here, so that "not started" is never said once one was sent.
    std::int32_t EraseSector(std::uint32_t address) {
        erased_ = true;
        return chip_.EraseSector(address);
    }
    // For a pass that erases through its own operations: from now on an erase may have been sent.
    void Erasing() { erased_ = true; }

    // Whether the sector `index` of the plan already holds the plan's bytes, as the backup read
    // it moments ago: a pass may leave such a sector unerased. Only after Begin.
    bool AlreadyHolds(std::uint32_t index) const {
        using protocol::flash::kSectorSize;
        if (!begun_ || plan_.image == nullptr || index >= plan_.sectors) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(index) * kSectorSize;
        return std::equal(plan_.image + at, plan_.image + at + kSectorSize,
                          backup_.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // A second look at the protection during the pass (the rework's, between its images):
    // whatever came back is lifted too; the pair as first read is what goes back.
    std::int32_t LiftAgain() {
        if (const std::int32_t r = protection_.Read(); r != 0) {
            return r;
        }
        return protection_.Lift();
    }

    // Ends the pass: verified, or put back. Made on every way out; a second call only answers.
    PassOutcome End(bool verified) {
        if (ended_) {
            return outcome_;
        }
        ended_ = true;
        if (!kept_) {
            protection_.Restore();
            LetGo();
            return outcome_;
        }
        if (!erased_ && !(verified && begun_ && HeldAlready())) {
            FinishUntouched();
        } else if (verified && begun_) {
            FinishVerified();
        } else {
            FinishPutBack();
        }
        LetGo();
        return outcome_;
    }

    PassOutcome Outcome() const { return outcome_; }
    PassFailure Failure() const { return failureKind_; }
    std::int32_t Code() const { return code_; }
    // What failed, for a person; empty when nothing did.
    const std::string& Why() const { return failure_; }
    // Whether the status registers are as first read (or were never lifted).
    bool ProtectionBack() const { return protectionBack_; }
    // Whether a journal stays for tconctl recover, and where.
    bool JournalStays() const { return journalStays_; }
    std::string JournalFile() const { return journal_.Where(backup_); }
    // Lines about the journals the pass found before it began, for a person; empty when none.
    const std::string& Notes() const { return notes_; }
    // Sectors that differed from the backup and were written again by the put-back.
    std::uint32_t Rewritten() const { return rewritten_; }
    // How a pass that did not start says what reached the flash: an earlier pass's put-back may
    // have, though this pass erased nothing.
    const char* NothingErased() const {
        return waitingPutBack_ ? "nothing more was erased" : "nothing was erased";
    }
    const FlashBackup& Backup() const { return backup_; }
    // Whether the pass kept what the flash held before it as the panel's previous state, and
    // where; what kept it from doing so, for a person (empty when nothing did).
    bool PreviousKept() const { return previousKept_; }
    std::string PreviousFile() const {
        return previous_ != nullptr ? previous_->Where(backup_) : std::string();
    }
    const std::string& PreviousNote() const { return previousNote_; }

  private:
    bool Fail(PassFailure kind, std::int32_t code, const std::string& why) {
        failureKind_ = kind;
        code_ = code;
        failure_ = why;
        return false;
    }

    void Note(const std::string& line) { notes_ += (notes_.empty() ? "" : "\n") + line; }

    void Hold() {
        if (hold_ != nullptr && !held_) {
            hold_->Take();
            held_ = true;
        }
    }
    void LetGo() {
        if (hold_ != nullptr && held_) {
            hold_->LetGo();
            held_ = false;
        }
    }

    bool Copy() {
        std::string error;
        if (plan_.copy && !plan_.copy(backup_.bytes, error)) {
            return Fail(PassFailure::kJournal, -1, error);
        }
        return true;
    }

    // A journal of this panel first: over the same sectors its pass is completed (put back, or
    // only its status registers where it had verified or been put back), and its bytes are this
    // pass's backup; over other sectors a kept one refuses the pass, and one that only owes its
    // status registers is completed.
    bool DealWithWaiting() {
        JournalLook look = FindPanelJournal(chip_, journal_);
        if (!look.notes.empty()) {
            Note(look.notes);
        }
        if (!look.error.empty()) {
            return Fail(PassFailure::kJournal, -1, look.error);
        }
        if (look.code != 0) {
            return Fail(PassFailure::kChip, look.code,
                        "reading what tells the panel apart: " + chip_.Where());
        }
        if (!look.mine) {
            return true;
        }
        const FlashBackup& waiting = *look.mine;
        const bool sameSectors = waiting.base == plan_.base && waiting.Sectors() == plan_.sectors;
        const std::string where = journal_.Where(waiting);
        if (!sameSectors && waiting.stage == JournalStage::kKept) {
            // What it guards is not this pass's to put back; its protection goes back, though,
            // so that the panel is not left open until the recover.
            std::string ignored;
            if (protection_.Read() == 0 && protection_.Latest() != waiting.status) {
                Hold();
                WriteStatusBack(registers_, waiting.status, ignored);
            }
            return Fail(PassFailure::kJournal, -1,
                        "a journal of an earlier pass over other sectors (" + SectorRange(waiting) +
                            ") waits for this panel at " + where + ": run tconctl recover first");
        }
        if (sameSectors && waiting.stage == JournalStage::kKept) {
            backup_.bytes = waiting.bytes;
            haveBytes_ = true;
            if (!Copy()) {
                return false;
            }
        }
        Hold();
        const SettleOutcome settled =
            SettleJournal(registers_, chip_, journal_, waiting, false, progress_);
        rewritten_ = settled.rewritten;
        waitingPutBack_ = settled.putBack;
        if (!settled.done) {
            if (settled.putBack) {
                outcome_ = PassOutcome::kNotPutBack;
                journalStays_ = true;
                backup_ = waiting;
            }
            return Fail(settled.code == 0 || settled.code == kReadsOther ? PassFailure::kReadBack
                                                                         : PassFailure::kChip,
                        settled.code == 0 ? kReadsOther : settled.code,
                        "completing the pass that left " + where + ": " + settled.failure);
        }
        if (!settled.journalGone) {
            return Fail(PassFailure::kJournal, -1, settled.failure);
        }
        Note(std::string(settled.putBack ? "the pass that left " + where + " was put back first ("
                                         : "the pass that left " + where +
                                               " had ended; its status registers went back (") +
             SectorRange(waiting) + ", left by " + waiting.program + ")");
        // The status registers are now the journal's: read afresh, they are first read.
        protection_.ReadAfresh();
        return true;
    }

    std::int32_t RestoreProtection(const std::array<std::uint8_t, 2>* instead = nullptr) {
        if (instead != nullptr) {
            protection_.Settled();
            const std::int32_t r = WriteStatusBack(registers_, *instead, failure_);
            protectionBack_ = r == 0;
            return r;
        }
        const bool owed = protection_.Owed();
        if (!owed) {
            return 0;
        }
        protection_.Settled();
        const std::int32_t r = WriteStatusBack(registers_, protection_.Saved(), failure_);
        protectionBack_ = r == 0;
        return r;
    }

    // This panel's previous state, if one is kept: found before the first erase, while the flash
    // still holds what it describes, and replaced once the pass has verified.
    void FindPrevious(ReadOnceChip<Chip>& looking) {
        previous_ = journal_.PreviousStates();
        if (previous_ == nullptr) {
            return;
        }
        // A previous state that cannot be read, or another panel's, never stops a pass.
        replaced_ = FindKnownPanelState(looking, *previous_);
    }

    void KeepPrevious() {
        if (previous_ == nullptr) {
            return;
        }
        std::string error;
        if (!previous_->Keep(backup_, error)) {
            previousNote_ =
                "the flash as it was before this pass was not kept as the panel's "
                "previous state (" +
                error + "); tconctl rollback cannot write it back";
            return;
        }
        previousKept_ = true;
        if (replaced_ && previous_->Where(*replaced_) != previous_->Where(backup_) &&
            !previous_->Drop(*replaced_, error)) {
            previousNote_ = "the panel's earlier previous state " + previous_->Where(*replaced_) +
                            " could not be removed (" + error + ")";
        }
    }

    void DropJournal(const char* whatItSays) {
        std::string error;
        if (!journal_.Drop(backup_, error)) {
            journalStays_ = true;
            failure_ += std::string(failure_.empty() ? "" : "; ") + "the journal " + JournalFile() +
                        " could not be removed (" + error + "); " + whatItSays;
            if (failureKind_ == PassFailure::kNone) {
                failureKind_ = PassFailure::kJournal;
                code_ = -1;
            }
        }
    }

    void SetFailure(std::int32_t r) {
        if (failureKind_ == PassFailure::kNone) {
            failureKind_ = r == kReadsOther ? PassFailure::kReadBack : PassFailure::kChip;
            code_ = r;
        }
    }

    // Whether the backup is the plan's image in every sector: a pass that found the panel holding
    // it ends verified without an erase.
    bool HeldAlready() const {
        for (std::uint32_t i = 0; i < plan_.sectors; ++i) {
            if (!AlreadyHolds(i)) {
                return false;
            }
        }
        return plan_.sectors > 0;
    }

    // Nothing was erased: the flash is the backup, so only the registers are owed.
    void FinishUntouched() {
        if (const std::int32_t r = RestoreProtection(); r != 0) {
            SetFailure(r);
            outcome_ = PassOutcome::kNotPutBack;
            journalStays_ = true;
            return;
        }
        outcome_ = PassOutcome::kNotStarted;
        DropJournal("it holds the flash as it is, and a recover writes nothing but the registers");
    }

    void FinishVerified() {
        outcome_ = PassOutcome::kVerified;
        backup_.stage = JournalStage::kVerified;
        // A recover after a cut from here on writes the status registers the pass leaves.
        FlashBackup verified = backup_;
        if (plan_.statusAfter) {
            verified.status = *plan_.statusAfter;
        }
        std::string error;
        const bool marked = journal_.Mark(verified, error);
        if (const std::int32_t r =
                RestoreProtection(plan_.statusAfter ? &*plan_.statusAfter : nullptr);
            r != 0) {
            SetFailure(r);
            journalStays_ = true;
            return;
        }
        // A pass that found every sector as it would write it changed nothing, erased or not (an
        // updater rewrites every sector): the state worth keeping is the one kept before it.
        if (!HeldAlready()) {
            KeepPrevious();
        }
        DropJournal(marked ? "it is marked verified: a recover only writes the status registers"
                           : "it could not be marked verified either: remove it by hand and do "
                             "not recover it, since the flash holds the verified pass");
    }

    void FinishPutBack() {
        const PutBackOutcome put = PutBackSectors(chip_, backup_, progress_);
        rewritten_ += put.rewritten;
        if (!put.done) {
            outcome_ = PassOutcome::kNotPutBack;
            journalStays_ = true;
            failure_ += std::string(failure_.empty() ? "" : "; ") + "putting " +
                        SectorRange(backup_) + " back failed at " + put.failure;
            SetFailure(put.code != 0 ? put.code : kReadsOther);
            // As far as the link still allows: a panel left open would stay so.
            const std::int32_t r = protection_.Restore();
            protectionBack_ = r == 0 && !protection_.Owed();
            return;
        }
        backup_.stage = JournalStage::kPutBack;
        std::string error;
        journal_.Mark(backup_, error);
        if (const std::int32_t r = RestoreProtection(); r != 0) {
            outcome_ = PassOutcome::kNotPutBack;
            SetFailure(r);
            journalStays_ = true;
            return;
        }
        outcome_ = PassOutcome::kPutBack;
        DropJournal(
            "it holds what is back in the panel, and a recover writes nothing but the "
            "status registers");
    }

    Registers& registers_;
    Chip& chip_;
    IFlashJournal& journal_;
    IMachineHold* hold_;
    PowerReading power_;
    bool powerRead_ = false;
    PassProgress progress_;
    BlockProtectionLift<Registers> protection_;
    PassPlan plan_;
    FlashBackup backup_;
    PassOutcome outcome_ = PassOutcome::kNotStarted;
    PassFailure failureKind_ = PassFailure::kNone;
    std::int32_t code_ = 0;
    std::string failure_;
    std::string notes_;
    std::uint32_t rewritten_ = 0;
    bool haveBytes_ = false;
    bool waitingPutBack_ = false;
    bool kept_ = false;
    bool begun_ = false;
    bool erased_ = false;
    bool ended_ = false;
    bool held_ = false;
    bool protectionBack_ = true;
    bool journalStays_ = false;
    IFlashJournal* previous_ = nullptr;
    std::optional<FlashBackup> replaced_;
    bool previousKept_ = false;
    std::string previousNote_;
};

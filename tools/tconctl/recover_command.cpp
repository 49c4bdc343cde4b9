// Puts a journal's backup back on the panel it belongs to: what a pass that was killed, cut off
// by a power cut or whose own put-back failed left behind. One panel's bytes never reach another:
// the panel in front is read and compared with the journal's before anything is written.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "answer.h"
#include "commands.h"
#include "confirm.h"
#include "engine/block_protection_lift.h"
#include "engine/flash_safeguard.h"
#include "engine/tcon_flash_chip.h"
#include "journal/panel_journal.h"
#include "journal_set_aside.h"
#include "machine_power.h"
#include "platform/terminal.h"
#include "session.h"

namespace {

struct Outcome {
    std::string outcome;  // "recovered", "nothing to recover", "another panel", "damaged",
                          // "failed"
    std::string journal;
    std::string sectors;
    std::string detail;
};

ResultCode Tell(const RecoverRequest& request, const Outcome& outcome, ResultCode code) {
    if (request.json) {
        answer::SetOutcome(outcome.outcome);
        answer::Set("journal", outcome.journal);
        answer::Set("sectors", outcome.sectors);
        answer::SetDetail(outcome.detail);
        return code;
    }
    if (code != RC_OK) {
        return Refuse(outcome.detail, code);
    }
    std::printf("%s\n", outcome.detail.c_str());
    KeepCodeWhateverTheAnswer();
    return RC_OK;
}

// The journals here, each as recover finds it for the panel in front: this panel's, another
// panel's, or one that is not a journal it can read.
struct Sorted {
    const PanelJournal::Found* mine = nullptr;
    std::vector<const PanelJournal::Found*> others;
    std::vector<const PanelJournal::Found*> damaged;
};

// A journal that cannot be put back here, in words, and what to do about it.
std::string CannotBePutBack(const Sorted& sorted) {
    std::string told;
    for (const PanelJournal::Found* found : sorted.damaged) {
        told += "; " + found->problem;
    }
    for (const PanelJournal::Found* found : sorted.others) {
        told += "; the journal " + found->file.string() + " belongs to another panel (" +
                found->backup->program + ", " + SectorRange(*found->backup) +
                "): put that panel in front to recover it";
    }
    return told;
}

ResultCode SetAside(const RecoverRequest& request, const Sorted& sorted) {
    std::string moved;
    std::string first;
    const auto move = [&](const PanelJournal::Found* found, SetAsideReason reason,
                          std::string& error) {
        const auto target = SetJournalAside(found->file, reason, error);
        if (target) {
            moved += (moved.empty() ? "" : "; ") + found->file.string() + " -> " + target->string();
            if (first.empty()) {
                first = target->string();
            }
        }
        return target.has_value();
    };
    std::string error;
    for (const PanelJournal::Found* found : sorted.damaged) {
        if (!move(found, SetAsideReason::kDamaged, error)) {
            return Tell(request, {"failed", found->file.string(), "", error}, RC_FILE);
        }
    }
    for (const PanelJournal::Found* found : sorted.others) {
        if (!move(found, SetAsideReason::kAnotherPanel, error)) {
            return Tell(request,
                        {"failed", found->file.string(), SectorRange(*found->backup), error},
                        RC_FILE);
        }
    }
    std::string detail = moved.empty() ? "no journal here needs setting aside; nothing was moved"
                                       : "Set aside (renamed, not deleted): " + moved;
    if (sorted.mine != nullptr) {
        detail += "; the journal " + sorted.mine->file.string() +
                  " belongs to this panel and stays: run tconctl recover";
    }
    return Tell(request, {moved.empty() ? "nothing to set aside" : "set aside", first, "", detail},
                RC_OK);
}

}  // namespace

ResultCode RunRecover(const RecoverRequest& request) {
    // Where the journals can be listed without the panel (as devices lists them), an empty folder
    // is told before the long wait for rework mode.
    {
        PanelJournal unopened(JournalPlaceFrom::kRuntimeModules);
        std::string error;
        if (unopened.AllWaiting(error).empty() && error.empty()) {
            return Tell(request,
                        {request.setAside ? "nothing to set aside" : "nothing to recover", "", "",
                         "no journal waits for this panel; nothing was written"},
                        RC_OK);
        }
    }
    // Without a terminal and without --yes the answer is known before the panel is touched. A
    // journal set aside is renamed, not written back: nothing to confirm.
    if (!request.setAside && !request.yes &&
        !platform::IsTerminal(platform::StandardStream::kInput)) {
        return Confirm("recover", "");
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    PanelJournal journal;
    std::string error;
    const std::vector<PanelJournal::Found> waiting = journal.AllWaiting(error);
    if (!error.empty()) {
        return Tell(request, {"failed", "", "", "the journals cannot be read: " + error},
                    RC_JOURNAL);
    }
    if (waiting.empty()) {
        return Tell(request,
                    {request.setAside ? "nothing to set aside" : "nothing to recover", "", "",
                     "no journal waits for this panel; nothing was written"},
                    RC_OK);
    }
    TconFlashChip chip(session.tcon);
    Sorted sorted;
    for (const PanelJournal::Found& found : waiting) {
        if (!found.backup) {
            sorted.damaged.push_back(&found);
            continue;
        }
        PanelIdentity here;
        if (const std::int32_t r =
                ReadPanelIdentity(chip, found.backup->base, found.backup->Sectors(), here);
            r != 0) {
            return session.Fail("reading what tells the panel apart", r);
        }
        if (here == found.backup->panel && sorted.mine == nullptr) {
            sorted.mine = &found;
        } else {
            sorted.others.push_back(&found);
        }
    }
    if (request.setAside) {
        return SetAside(request, sorted);
    }
    const PanelJournal::Found* mine = sorted.mine;
    if (mine == nullptr && !sorted.damaged.empty()) {
        // A journal that cannot be read says nothing of whose it is: it is told as it is, never
        // as another panel's.
        return Tell(request,
                    {"damaged", sorted.damaged.front()->file.string(), "",
                     "no journal here can be put back on this panel" + CannotBePutBack(sorted) +
                         "; " + kSetAsideAdvice + "; nothing was written"},
                    RC_JOURNAL);
    }
    if (mine == nullptr) {
        return Tell(
            request,
            {"another panel", waiting.front().file.string(), "",
             "no journal here belongs to the panel in front of it" + CannotBePutBack(sorted) +
                 "; " + kSetAsideAdvice + "; nothing was written"},
            RC_JOURNAL);
    }
    const FlashBackup& backup = *mine->backup;
    const std::string sectors = SectorRange(backup);
    if (std::string refusal; CheckPower(request.ignorePower, refusal) != RC_OK) {
        return Tell(request,
                    {"low power", mine->file.string(), sectors, refusal + "; the journal stays"},
                    RC_LOW_POWER);
    }
    if (!request.yes) {
        if (const ResultCode r =
                Confirm("recover", "Write " + sectors + " back from " + mine->file.string() +
                                       ", left by " + backup.program + "?");
            r != RC_OK) {
            return r;
        }
    }
    // The status registers go back as the journal has them, whatever this run reads now: a cut
    // between the lift and the restore left them lifted.
    HeldForPass held(TconctlHold());
    BlockProtectionLift<CTconAccess> protection(session.tcon);
    if (const ResultCode r = protection.Read(); r != RC_OK) {
        return session.Fail("reading the flash status registers", r);
    }
    protection.OweRestoreOf(backup.status);
    TakeHold(held);
    if (const ResultCode r = protection.Lift(); r != RC_OK) {
        return session.Fail("lifting the block protection", r);
    }
    const PutBackOutcome putBack = PutBackSectors(chip, backup);
    if (!putBack.done) {
        return Tell(request,
                    {"failed", mine->file.string(), sectors,
                     "putting " + sectors + " back failed at " + putBack.failure +
                         "; the journal stays: run the recover again"},
                    RC_AUX);
    }
    if (const ResultCode r = protection.Restore(); r != RC_OK) {
        return Tell(request,
                    {"failed", mine->file.string(), sectors,
                     "the sectors are back, but writing the status registers back failed: " +
                         Describe(session.tcon.LastFailure()) +
                         "; the journal stays: run the recover again"},
                    r);
    }
    if (!journal.Drop(backup.panel, error)) {
        return Tell(request,
                    {"recovered", mine->file.string(), sectors,
                     "the panel holds " + sectors + " as before, but the journal stays: " + error},
                    RC_FILE);
    }
    char status[48];
    std::snprintf(status, sizeof status, "status registers 0x%02X 0x%02X", backup.status[0],
                  backup.status[1]);
    return Tell(request,
                {"recovered", mine->file.string(), sectors,
                 "Recovered " + sectors + " (" + std::to_string(putBack.rewritten) +
                     (putBack.rewritten == 1 ? " sector" : " sectors") +
                     " written again) and the " + status + " from " + mine->file.string()},
                RC_OK);
}

CLI::App* AddRecoverCommand(CLI::App& app, RecoverRequest& request) {
    auto* recover = app.add_subcommand(
        "recover",
        "Put back what a failed or interrupted pass left in its journal, on the panel it belongs "
        "to (asks first)");
    recover->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    recover->add_flag("--json", request.json, "print the outcome as one JSON object");
    recover->add_flag("--set-aside", request.setAside,
                      "move the journals that cannot be put back on this panel (damaged, or "
                      "another panel's) out of the way, renamed, not deleted");
    AddIgnorePowerFlag(*recover, request.ignorePower);
    return recover;
}

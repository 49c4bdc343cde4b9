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
#include "engine/tcon_flash_chip.h"
#include "engine/waiting_journal.h"
#include "journal/panel_journal.h"
#include "journal_set_aside.h"
#include "machine_power.h"
#include "platform/terminal.h"
#include "progress.h"
#include "session.h"

namespace {

struct RecoverOutcome {
    std::string outcome;  // "recovered", "nothing to recover", "another panel", "damaged",
                          // "failed"
    std::string journal;
    std::string sectors;
    std::string detail;
};

ResultCode Tell(const RecoverRequest& request, const RecoverOutcome& outcome, ResultCode code) {
    return answer::Tell(request.json, outcome.outcome,
                        {{"journal", outcome.journal}, {"sectors", outcome.sectors}},
                        outcome.detail, code);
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
    // Only a journal whose panel this is, and whose sectors hold what a cut of its pass can have
    // left: a station's panels of one model share all else.
    const JournalLook look = FindPanelJournal(chip, journal);
    if (look.code != 0) {
        return session.Fail("reading what tells the panel apart", look.code);
    }
    Sorted sorted;
    for (const PanelJournal::Found& found : waiting) {
        if (!found.backup) {
            sorted.damaged.push_back(&found);
        } else if (look.mine && *found.backup == *look.mine && sorted.mine == nullptr) {
            sorted.mine = &found;
        } else {
            sorted.others.push_back(&found);
        }
    }
    if (request.setAside) {
        return SetAside(request, sorted);
    }
    const std::string notes = look.notes.empty() ? std::string() : "; " + look.notes;
    if (!look.mine && !sorted.damaged.empty()) {
        // A journal that cannot be read says nothing of whose it is: it is told as it is, never
        // as another panel's.
        return Tell(request,
                    {"damaged", sorted.damaged.front()->file.string(), "",
                     "no journal here can be put back on this panel" + CannotBePutBack(sorted) +
                         notes + "; " + kSetAsideAdvice + "; nothing was written"},
                    RC_JOURNAL);
    }
    if (!look.mine) {
        return Tell(
            request,
            {"another panel", waiting.front().file.string(), "",
             "no journal here belongs to the panel in front of it" + CannotBePutBack(sorted) +
                 notes + "; " + kSetAsideAdvice + "; nothing was written"},
            RC_JOURNAL);
    }
    const FlashBackup& backup = *look.mine;
    const std::string file = journal.Where(backup);
    const std::string sectors = SectorRange(backup);
    if (std::string refusal; CheckPower(request.ignorePower, refusal) != RC_OK) {
        return Tell(request, {"low power", file, sectors, refusal + "; the journal stays"},
                    RC_LOW_POWER);
    }
    if (!request.yes) {
        if (const ResultCode r = Confirm("recover", "Write " + sectors + " back from " + file +
                                                        ", left by " + backup.program + "?");
            r != RC_OK) {
            return r;
        }
    }
    // The status registers go back as the journal has them, whatever this run reads now: a cut
    // between the lift and the restore left them lifted. A journal whose pass verified or was
    // already put back owes nothing else. The machine is held until the journal is settled.
    HeldForPass held(TconctlPassHold());
    held.Take();
    const SettleOutcome settled =
        SettleJournal(session.tcon, chip, journal, backup, false, ShownPassProgress());
    if (!settled.done) {
        return Tell(request,
                    {"failed", file, sectors,
                     settled.failure + "; the journal stays: run the recover again"},
                    settled.code > 0 ? settled.code : RC_AUX);
    }
    if (!settled.journalGone) {
        return Tell(request,
                    {"recovered", file, sectors,
                     "the panel holds " + sectors + " as before, but " + settled.failure},
                    RC_FILE);
    }
    char status[48];
    std::snprintf(status, sizeof status, "status registers 0x%02X 0x%02X", backup.status[0],
                  backup.status[1]);
    // Never "Recovered" alone while another journal of this panel still waits.
    const std::string more = look.moreOfMine == 0
                                 ? std::string()
                                 : "; another journal of this panel waits: run the recover again";
    if (!settled.putBack) {
        return Tell(request,
                    {"recovered", file, sectors,
                     "Recovered the " + std::string(status) + " from " + file + ": its pass had " +
                         (backup.stage == JournalStage::kVerified ? "written and verified "
                                                                  : "already put back ") +
                         sectors + ", which stays as it is" + more},
                    RC_OK);
    }
    return Tell(request,
                {"recovered", file, sectors,
                 "Recovered " + sectors + " (" + std::to_string(settled.rewritten) +
                     (settled.rewritten == 1 ? " sector" : " sectors") +
                     " written again) and the " + status + " from " + file + more},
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

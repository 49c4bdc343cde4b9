// Puts a journal's backup back on the panel it belongs to: what a pass that was killed, cut off
// by a power cut or whose own put-back failed left behind. One panel's bytes never reach another:
// the panel in front is read and compared with the journal's before anything is written.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "commands.h"
#include "confirm.h"
#include "engine/tcon_flash_chip.h"
#include "engine/waiting_journal.h"
#include "journal/panel_journal.h"
#include "platform/terminal.h"
#include "session.h"

namespace {

struct Outcome {
    std::string outcome;  // "recovered", "nothing to recover", "another panel", "failed"
    std::string journal;
    std::string sectors;
    std::string detail;
};

ResultCode Tell(const RecoverRequest& request, const Outcome& outcome, ResultCode code) {
    if (request.json) {
        const nlohmann::json answer = {{"outcome", outcome.outcome},
                                       {"journal", outcome.journal},
                                       {"sectors", outcome.sectors},
                                       {"detail", outcome.detail},
                                       {"exit_code", code}};
        std::printf("%s\n", answer.dump().c_str());
        KeepCodeWhateverTheAnswer();
        return code;
    }
    if (code != RC_OK) {
        return Refuse(outcome.detail, code);
    }
    std::printf("%s\n", outcome.detail.c_str());
    KeepCodeWhateverTheAnswer();
    return RC_OK;
}

}  // namespace

ResultCode RunRecover(const RecoverRequest& request) {
    // Without a terminal and without --yes the answer is known before the panel is touched.
    if (!request.yes && !platform::IsTerminal(platform::StandardStream::kInput)) {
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
                    {"nothing to recover", "", "",
                     "no journal waits for this panel; nothing was "
                     "written"},
                    RC_OK);
    }
    TconFlashChip chip(session.tcon);
    std::string others;
    for (const PanelJournal::Found& found : waiting) {
        if (!found.backup) {
            others += "; " + found.problem;
        }
    }
    // Only a journal whose panel this is, and whose sectors hold what a cut of its pass can have
    // left: a station's panels of one model share all else.
    const JournalLook look = FindPanelJournal(chip, journal);
    if (look.code != 0) {
        return session.Fail("reading what tells the panel apart", look.code);
    }
    if (!look.notes.empty()) {
        others += "; " + look.notes;
    }
    if (!look.mine) {
        return Tell(request,
                    {"another panel", waiting.front().file.string(), "",
                     "no journal here belongs to the panel in front of it" + others +
                         "; nothing was written"},
                    RC_JOURNAL);
    }
    const FlashBackup& backup = *look.mine;
    const std::string file = journal.Where(backup);
    const std::string sectors = SectorRange(backup);
    if (!request.yes) {
        if (const ResultCode r = Confirm("recover", "Write " + sectors + " back from " + file +
                                                        ", left by " + backup.program + "?");
            r != RC_OK) {
            return r;
        }
    }
    // The status registers go back as the journal has them, whatever this run reads now: a cut
    // between the lift and the restore left them lifted. A journal whose pass verified or was
    // already put back owes nothing else.
    const SettleOutcome settled = SettleJournal(session.tcon, chip, journal, backup, false);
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
                     " sectors written again) and the " + status + " from " + file + more},
                RC_OK);
}

CLI::App* AddRecoverCommand(CLI::App& app, RecoverRequest& request) {
    auto* recover = app.add_subcommand(
        "recover",
        "Put back what a failed or interrupted pass left in its journal, on the panel it belongs "
        "to (asks first)");
    recover->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    recover->add_flag("--json", request.json, "print the outcome as one JSON object");
    return recover;
}

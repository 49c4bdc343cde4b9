// Writes back the panel's previous state: what the flash held before the last pass that ended
// verified on it, kept beside the journals. It goes through the same guarded pass as an update,
// so that what it replaces is kept as the new previous state and a rollback can be undone.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "answer.h"
#include "commands.h"
#include "confirm.h"
#include "engine/tcon_flash_chip.h"
#include "engine/waiting_journal.h"
#include "flash_rewrite.h"
#include "journal/panel_journal.h"
#include "machine_power.h"
#include "platform/terminal.h"
#include "session.h"
#include "waiting_journals.h"

namespace {

struct Outcome {
    // "rolled back", "nothing to roll back", "journal waits", "not started", "put back",
    // "not put back", "low power", "failed"
    std::string outcome;
    std::string sectors;
    std::string journal;
    std::string previous;
    std::string detail;
};

ResultCode Tell(const RollbackRequest& request, const Outcome& outcome, ResultCode code) {
    return answer::Tell(request.json, outcome.outcome,
                        {{"sectors", outcome.sectors},
                         {"journal", outcome.journal},
                         {"previous", outcome.previous}},
                        outcome.detail, code);
}

std::string StatusPair(const std::array<std::uint8_t, 2>& status) {
    char text[48];
    std::snprintf(text, sizeof text, "the status registers 0x%02X 0x%02X", status[0], status[1]);
    return text;
}

// What no rollback here can use, in words: other panels' states and files that cannot be read.
std::string NotThisPanels(const std::vector<PanelJournal::Found>& kept,
                          const std::optional<FlashBackup>& mine) {
    std::string told;
    for (const PanelJournal::Found& found : kept) {
        if (!found.backup) {
            told += "; " + found.problem + " (no rollback uses it)";
        } else if (!mine || *found.backup != *mine) {
            told += "; " + found.file.string() + " is another panel's (" + found.backup->program +
                    ", " + SectorRange(*found.backup) + ")";
        }
    }
    return told;
}

}  // namespace

ResultCode RunRollback(const RollbackRequest& request) {
    const Outcome none{"nothing to roll back", "", "", "",
                       "no previous state is kept for this panel: one is kept by each update, "
                       "restore or rework that ends verified; nothing was written"};
    // Where the folder can be listed without the panel, an empty one is told before the long
    // wait for rework mode.
    {
        PanelJournal unopened(JournalPlaceFrom::kRuntimeModules, JournalKind::kPreviousState);
        std::string error;
        if (unopened.AllWaiting(error).empty() && error.empty() && unopened.Folder(error)) {
            return Tell(request, none, RC_NO_PREVIOUS_STATE);
        }
    }
    if (!request.yes && !platform::IsTerminal(platform::StandardStream::kInput)) {
        return Confirm("rollback", "");
    }
    if (std::string refusal; CheckPower(request.ignorePower, refusal) != RC_OK) {
        return Tell(request, {"low power", "", "", "", refusal}, RC_LOW_POWER);
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    TconFlashChip chip(session.tcon);
    PanelJournal journal;
    // A pass left unfinished goes first: the flash in front is not the state the previous one
    // was kept against.
    const JournalLook waiting = FindPanelJournal(chip, journal);
    if (waiting.code != 0) {
        return session.Fail("reading what tells the panel apart", waiting.code);
    }
    if (!waiting.error.empty()) {
        return Tell(
            request,
            {"journal waits", "", "", "",
             "a journal waits that cannot be read: " + waiting.error + "; nothing was written"},
            RC_JOURNAL);
    }
    if (waiting.mine) {
        const std::string file = journal.Where(*waiting.mine);
        return Tell(request,
                    {"journal waits", SectorRange(*waiting.mine), file, "",
                     "the journal " + file + " of an unfinished pass (" + waiting.mine->program +
                         ", " + SectorRange(*waiting.mine) +
                         ") waits for this panel: run tconctl recover first; nothing was written"},
                    RC_JOURNAL);
    }
    PanelJournal& states = *journal.PreviousStateFiles();
    std::string error;
    const std::vector<PanelJournal::Found> kept = states.AllWaiting(error);
    // Only a state whose panel this is, and whose sectors hold what its pass wrote (or what a
    // cut rollback can have left): a station's panels of one model share all else.
    const JournalLook look = FindPanelJournal(chip, states);
    if (look.code != 0) {
        return session.Fail("reading what tells the panel apart", look.code);
    }
    if (!look.mine) {
        Outcome told = none;
        if (!kept.empty()) {
            told.detail = "no previous state kept here belongs to the panel in front of it" +
                          NotThisPanels(kept, look.mine) + "; nothing was written";
        }
        return Tell(request, told, RC_NO_PREVIOUS_STATE);
    }
    const FlashBackup& state = *look.mine;
    const std::string sectors = SectorRange(state);
    const std::string what = sectors + " (" + VersionWords(VersionsIn(state)) + ", kept by " +
                             state.program + " at " + state.keptAt + ")";
    if (!request.yes) {
        if (const ResultCode r =
                Confirm("rollback", "Write the previous state " + what + " back, with " +
                                        StatusPair(state.status) + "?");
            r != RC_OK) {
            return r;
        }
    }
    FlashRewrite rollback(session.tcon, state.bytes, state.base,
                          {"tconctl", "Rolling back", {}, /*verifyAtEnd=*/true, state.status});
    const ResultCode r = rollback.Run();
    TellNotes(rollback.Notes());
    TellNotes(rollback.PreviousNote());
    if (r == RC_OK) {
        const std::string undo = rollback.PreviousKept()
                                     ? "; what it replaced is kept as the previous state: "
                                       "tconctl rollback again undoes this"
                                     : std::string();
        return Tell(request,
                    {"rolled back", sectors, "", rollback.PreviousFile(),
                     "Rolled back " + what + " and " + StatusPair(state.status) +
                         rollback.SkippedWords() + undo},
                    RC_OK);
    }
    if (rollback.Written()) {
        return Tell(request,
                    {"rolled back", sectors, "", rollback.PreviousFile(),
                     rollback.Failure() + "; the flash holds the previous state"},
                    r);
    }
    if (rollback.PutBack().empty()) {
        return Tell(request,
                    {"not started", sectors, rollback.JournalFile(), "", rollback.Failure()}, r);
    }
    if (rollback.PutBackDone()) {
        return Tell(request,
                    {"put back", sectors, "", "",
                     rollback.Failure() + "; not rolled back: " + rollback.PutBack()},
                    RC_PUT_BACK);
    }
    return Tell(request,
                {"not put back", sectors, rollback.JournalFile(), "",
                 rollback.Failure() + "; not rolled back: " + rollback.PutBack()},
                RC_NOT_PUT_BACK);
}

CLI::App* AddRollbackCommand(CLI::App& app, RollbackRequest& request) {
    auto* rollback = app.add_subcommand(
        "rollback",
        "Write back what the flash held before the last verified update, restore or rework of "
        "this panel, and keep what it replaces (asks first)");
    rollback->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    rollback->add_flag("--json", request.json, "print the outcome as one JSON object");
    AddIgnorePowerFlag(*rollback, request.ignorePower);
    return rollback;
}

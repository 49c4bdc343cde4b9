#include "waiting_journals.h"

#include <cstdio>

#include "engine/flash_safeguard.h"
#include "journal_set_aside.h"

std::vector<WaitingJournal> WaitingJournals(JournalPlaceFrom from) {
    PanelJournal journal(from);
    std::string error;
    std::vector<WaitingJournal> waiting;
    for (const PanelJournal::Found& found : journal.AllWaiting(error)) {
        WaitingJournal one;
        one.file = found.file.string();
        if (found.backup) {
            one.program = found.backup->program;
            one.sectors = SectorRange(*found.backup);
            for (const std::uint8_t byte : found.backup->panel.sinkId) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", byte);
                one.sinkId += hex;
            }
        } else {
            one.problem = found.problem;
        }
        waiting.push_back(std::move(one));
    }
    return waiting;
}

std::string WaitingJournalLines(const std::vector<WaitingJournal>& journals) {
    std::string lines;
    for (const WaitingJournal& journal : journals) {
        if (journal.program.empty()) {
            // Not "run tconctl recover": it cannot put back what it cannot read.
            lines += "Journal waiting       : " + journal.file + " (" + journal.problem +
                     "): " + kSetAsideAdvice + "\n";
        } else {
            lines += "Journal waiting       : " + journal.file + " (left by " + journal.program +
                     ", " + journal.sectors + ", panel " + journal.sinkId +
                     "): run tconctl recover\n";
        }
    }
    return lines;
}

void PrintWaitingJournals(const std::vector<WaitingJournal>& journals) {
    std::fputs(WaitingJournalLines(journals).c_str(), stdout);
}

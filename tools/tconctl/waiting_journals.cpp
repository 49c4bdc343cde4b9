#include "waiting_journals.h"

#include <cstdio>

#include "engine/flash_safeguard.h"
#include "journal/panel_journal.h"

std::vector<WaitingJournal> WaitingJournals() {
    PanelJournal journal;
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

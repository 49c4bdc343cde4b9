// The journals that wait in the panel's journal folder, for info and devices to tell: a pass that
// failed or was cut off left them, and `recover` is the next step.
#pragma once

#include <string>
#include <vector>

#include "journal/panel_journal.h"

struct WaitingJournal {
    std::string file;
    std::string program;  // empty when the file is not a journal
    std::string sectors;  // "0x004000-0x00FFFF"
    std::string sinkId;   // the journal's panel, as hex
    std::string problem;  // why the file is not a journal
};

std::vector<WaitingJournal> WaitingJournals(JournalPlaceFrom from = JournalPlaceFrom::kOpenLayer);

// One line each, "Journal waiting       : FILE (...)", as info lines up its facts.
std::string WaitingJournalLines(const std::vector<WaitingJournal>& journals);
// The same on standard output.
void PrintWaitingJournals(const std::vector<WaitingJournal>& journals);

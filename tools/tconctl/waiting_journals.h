// The journals that wait in the open panel's journal folder, for info to tell: a pass that failed
// or was cut off left them, and `recover` is the next step.
#pragma once

#include <string>
#include <vector>

struct WaitingJournal {
    std::string file;
    std::string program;  // empty when the file is not a journal
    std::string sectors;  // "0x004000-0x00FFFF"
    std::string sinkId;   // the journal's panel, as hex
    std::string problem;  // why the file is not a journal
};

std::vector<WaitingJournal> WaitingJournals();

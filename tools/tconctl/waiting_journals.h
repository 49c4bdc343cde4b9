// The journals that wait in the panel's journal folder, for info and devices to tell: a pass that
// failed or was cut off left them, and `recover` is the next step. Beside them, the previous
// states that verified passes kept, which `rollback` writes back.
#pragma once

#include <cstdint>
#include <optional>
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

// The versions that a state of the flash holds, as the images carry them: the firmware's where it
// covers the code's version bytes, the configuration's where it covers those; none where not.
struct StateVersions {
    std::optional<std::uint16_t> firmware;
    std::optional<std::uint16_t> configuration;
};
StateVersions VersionsIn(const FlashBackup& state);
// "firmware 0x0120", "configuration 0x0405", both with ", ", or "no version bytes".
std::string VersionWords(const StateVersions& versions);

struct PreviousState {
    std::string file;
    std::string program;  // empty when the file cannot be read
    std::string sectors;
    std::string keptAt;
    StateVersions versions;
    std::string sinkId;
    std::string problem;
};
std::vector<PreviousState> PreviousStates(JournalPlaceFrom from = JournalPlaceFrom::kOpenLayer);
// One line each, "Previous state        : FILE (...)".
std::string PreviousStateLines(const std::vector<PreviousState>& states);

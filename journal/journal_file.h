// The journal's file: one JSON object that says which panel and program it belongs to, which
// sectors the pass erases, their bytes (hex) with their digest, and the status registers as first
// read, and a digest of all of it. A file whose digest does not match, or that holds a value no
// pass writes (a sector outside the known flash, a negative or fractional number), is damaged:
// none of it may reach a panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/flash_journal.h"

std::string JournalText(const FlashBackup& backup);
// The backup a journal's text holds, or none with `error` saying what is wrong with it, for a
// person: "damaged: <why>", or "a journal of format <n>, which this version does not read". A
// journal of the format before every field was digested is read with its values checked.
std::optional<FlashBackup> ParseJournal(const std::string& text, std::string& error);
// The name that the journal of `backup` has in the journals' folder: the panel lock's name, a
// digest of what tells the panel apart and one of the backup's bytes (two panels of a station that
// nothing else tells apart keep a journal each). A previous state is named alike, with its own
// extension.
inline constexpr const char* kJournalExtension = ".journal";
inline constexpr const char* kPreviousStateExtension = ".previous";
std::string JournalFileName(const std::string& lockName, const FlashBackup& backup,
                            const char* extension = kJournalExtension);

// The journal's file: one JSON object that says which panel and program it belongs to, which
// sectors the pass erases, their bytes (hex) with their digest, and the status registers as first
// read. A file that does not hold exactly that, digest included, is not a journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/flash_journal.h"

std::string JournalText(const FlashBackup& backup);
// The backup a journal's text holds, or none with `error` saying what is wrong with it.
std::optional<FlashBackup> ParseJournal(const std::string& text, std::string& error);
// The name that the journal of `backup` has in the journals' folder: the panel lock's name, a
// digest of what tells the panel apart and one of the backup's bytes (two panels of a station that
// nothing else tells apart keep a journal each).
std::string JournalFileName(const std::string& lockName, const FlashBackup& backup);

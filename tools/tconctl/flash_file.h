// A copy of flash on disk, as `dump` writes it and `restore` and `verify` read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_codes.h"

struct FlashFile {
    std::vector<std::uint8_t> bytes;
    bool longer = false;  // the file holds more than the limit it was read with
};

// Reads the file once, up to `limit` bytes; what a command then uses is this copy, so a file that
// changes while the command runs cannot make it write or compare a mix of two files. Refuses, with
// its line on stderr and RC_FILE, a name that is not a regular file (a FIFO or a device would
// block the read or never end) or that cannot be read.
ResultCode ReadFlashFile(const std::filesystem::path& file, std::uint32_t limit, FlashFile& read);

// The `--from` of a command that reads or writes a copy: a sector's first address below `end`.
// Anything else is refused with its line on stderr.
std::optional<std::uint32_t> FromArgument(const std::string& text, std::uint32_t end);

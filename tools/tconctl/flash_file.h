// A copy of flash on disk, as `dump` writes it and `restore` and `verify` read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_codes.h"

// What `dump` copies unless told otherwise: both images, 0x0000 to 0xBFFF.
inline constexpr std::uint32_t kDefaultDumpLength = 0xC000;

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

// Whether a file given as a copy of the flash is an update image: named .vec, or text (printable
// characters in lines), which no copy of a real flash is.
bool LooksLikeAnImage(const FlashFile& copy, const std::filesystem::path& file);

// A file name as a line shows it, control characters as \xNN.
std::string Shown(const std::filesystem::path& file);

// Where a copy goes: `fromText` when given, else the address its digest file records, else 0 for
// a copy of the whole flash from 0 (the length dump takes by default, or the whole known flash);
// anything else is refused, asking for --from. The copy is checked against FILE.sha256 when there
// is one (RC_DIGEST).
ResultCode CopyOrigin(const std::filesystem::path& file, const FlashFile& copy,
                      const std::string& fromText, std::uint32_t& from);

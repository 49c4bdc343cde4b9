// Image files: one hexadecimal byte per record of a text file, read into the image buffer and
// checked by their kind. Anything that is not such a file is refused whole, before any of it can
// reach a flash, with the one cause a person needs to see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/result_codes.h"

// The application's image members that a load fills in.
struct ImageSlots {
    std::uint8_t* buffer = nullptr;  // kImageBufferSize bytes, or null when not allocated
    std::int32_t loaded = 0;
    std::int32_t kind = 0;
    std::uint8_t sectorCount = 0;
    std::uint16_t byteCount = 0;
};

// 0, or 2 (cannot open or read, or not text: it holds a NUL byte), 3 (no buffer), 4 (too long,
// shorter than its header says, or ending before its own version bytes), 10 (configuration image
// without its signature), 17 (a record that is no byte). `cause`, when given, receives one
// sentence fragment that names what was refused ("line 3 ("7F zz") is no byte: ...").
ResultCode LoadVecImage(const std::filesystem::path& file, std::int32_t kind, ImageSlots& slots,
                        std::string* cause = nullptr);

// The longest file read as an image: 49152 records of the longest line a record holds, with
// room to spare; a longer file is read no further and refused as too long (4).
inline constexpr std::size_t kLongestImageFile = 1 << 20;

// The two halves of a load, for a caller that also digests the file: the file read once, whole
// (2 when it cannot be opened or read, 4 when longer than any image file), and those bytes loaded
// as the file's (`file` only names it in the cause).
ResultCode ReadImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                         std::string* cause = nullptr);
ResultCode LoadVecBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& file,
                        std::int32_t kind, ImageSlots& slots, std::string* cause = nullptr);

// Why a record is no byte; kByte when it is one.
enum class RecordFault {
    kByte,
    kNoDigit,    // nothing that reads as a hexadecimal number: "zz", "<html>"
    kSign,       // "-1", "+7F": no stored file writes a signed byte
    kAboveByte,  // more than two hexadecimal digits: "1FF", "007F"
    kTrailing,   // characters after the digits: "7F zz", "A5,"
    kTooLong,    // a line longer than a record holds
};

// A record, as read: after white space, one or two hexadecimal digits, optionally behind 0x or
// 0X, and nothing but white space after them; a record of white space alone (a blank line) is
// 0x00, as stored files have it.
RecordFault ReadRecordByte(const std::string& record, std::uint8_t& byte);

// What the fault means, for a person ("characters follow its hexadecimal digits").
const char* RecordFaultText(RecordFault fault);

// The text with control characters, DEL and bytes above 0x7F written as \xHH, so that a record or
// a name from a file cannot end a line early, move a terminal's cursor or forge a log line.
std::string EscapedForLine(const std::string& text);
// The value of one hexadecimal digit, either case; -1 for any other character.
int HexDigit(char c);

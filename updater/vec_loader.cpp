#include "updater/vec_loader.h"

#include <cstdio>
#include <cstring>

#include "engine/updater_host.h"
#include "platform/text_file.h"

namespace {

constexpr std::size_t kRecordBuffer = 16;  // a record is at most 15 characters, line end included
using protocol::flash::kSectorSize;

// The white space that stored files put around a byte (strtol's set): a CR before the line end,
// an indent, a trailing blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The cause as one line: the file's name, then what is wrong with it, anything that could end
// the line or move a terminal's cursor escaped.
struct Teller {
    const std::filesystem::path& file;
    std::string* cause;
    void operator()(const std::string& what) const {
        if (cause != nullptr) {
            *cause = EscapedForLine(file.string() + ": " + what);
        }
    }
};

// The record as a person sees the line: without its line end, anything else escaped.
std::string ShownRecord(std::string record) {
    if (!record.empty() && record.back() == '\n') {
        record.pop_back();
    }
    return "\"" + EscapedForLine(record) + "\"";
}

// The checks of the kind, on `count` bytes already in the buffer. A configuration or code image
// that ends before its own version bytes is a cut copy: written, it would leave the panel
// reporting an erased version (0xFFFF) and a firmware nobody made.
ResultCode CheckKind(std::int32_t kind, const std::uint8_t* buffer, std::uint32_t count,
                     const Teller& tell) {
    using namespace protocol::flash;
    if (kind == vec_cfg) {
        if (buffer[0] != kConfigSignature[0] || buffer[1] != kConfigSignature[1]) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "it does not begin with the configuration signature A5 F0 (it begins "
                          "with %02X %02X)",
                          buffer[0], buffer[1]);
            tell(text);
            return RC_CFG_SIGNATURE;
        }
        if (count >= kConfigBytes) {
            tell("it holds " + Hex(count) + " bytes; a configuration image holds at most " +
                 Hex(kConfigBytes - 1));
            return RC_IMAGE_SIZE;
        }
        if (count < kConfigVersionOffset + 2) {
            tell("it holds " + Hex(count) + " bytes and ends before its version at " +
                 Hex(kConfigVersionOffset) + " (a configuration image cut short)");
            return RC_IMAGE_SIZE;
        }
        return RC_OK;
    }
    const std::uint32_t length = (static_cast<std::uint32_t>(buffer[0]) << 8) | buffer[1];
    if (length + 8 > count) {
        tell("it holds " + Hex(count) + " bytes, fewer than the " + Hex(length + 8) +
             " its length field says (a code image cut short, or not a code image)");
        return RC_IMAGE_SIZE;
    }
    if (count < kCodeVersionOffset + 2) {
        tell("it holds " + Hex(count) + " bytes and ends before its version at " +
             Hex(kCodeVersionOffset) + " (a code image cut short)");
        return RC_IMAGE_SIZE;
    }
    return RC_OK;
}

}  // namespace

std::string EscapedForLine(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

RecordFault ReadRecordByte(const std::string& record, std::uint8_t& byte) {
    if (record.size() >= kRecordBuffer - 1 && record.back() != '\n') {
        return RecordFault::kTooLong;  // the line goes on past what one record holds
    }
    std::size_t at = 0;
    while (at < record.size() && IsBlank(record[at])) {
        ++at;
    }
    if (at == record.size()) {
        byte = 0x00;  // a blank line
        return RecordFault::kByte;
    }
    if (record[at] == '+' || record[at] == '-') {
        return RecordFault::kSign;
    }
    const bool prefixed = record.size() - at > 2 && record[at] == '0' &&
                          (record[at + 1] == 'x' || record[at + 1] == 'X') &&
                          HexDigit(record[at + 2]) >= 0;
    if (prefixed) {
        at += 2;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; at < record.size() && HexDigit(record[at]) >= 0; ++at, ++digits) {
        value = (value << 4) | static_cast<std::uint32_t>(HexDigit(record[at]));
    }
    if (digits == 0) {
        return RecordFault::kNoDigit;
    }
    if (digits > 2) {
        return RecordFault::kAboveByte;
    }
    for (; at < record.size(); ++at) {
        if (!IsBlank(record[at])) {
            return RecordFault::kTrailing;
        }
    }
    byte = static_cast<std::uint8_t>(value);
    return RecordFault::kByte;
}

const char* RecordFaultText(RecordFault fault) {
    switch (fault) {
        case RecordFault::kByte:
            return "a byte";
        case RecordFault::kNoDigit:
            return "it does not begin with a hexadecimal digit";
        case RecordFault::kSign:
            return "it has a sign, which no image's byte has";
        case RecordFault::kAboveByte:
            return "more than two hexadecimal digits, more than a byte holds";
        case RecordFault::kTrailing:
            return "characters follow its hexadecimal digits";
        case RecordFault::kTooLong:
            return "the line is longer than 14 characters";
    }
    return "unknown";
}

ResultCode LoadVecImage(const std::filesystem::path& file, std::int32_t kind, ImageSlots& slots,
                        std::string* cause) {
    const Teller tell{file, cause};
    std::string openError;
    auto reader = platform::TextReader::Open(file, openError);
    if (!reader) {
        if (cause != nullptr) {
            *cause = EscapedForLine(openError);  // it names the file itself
        }
        return RC_FILE;
    }
    // Read as records, a UTF-16 file or a renamed binary image would become an image of zeros
    // and be flashed as such; neither is an image file, so neither can be loaded as one.
    const bool nul = reader->HoldsNulByte();
    if (reader->ReadFailed()) {
        tell("it cannot be read: a read failed before its end");
        return RC_FILE;
    }
    if (nul) {
        tell("it is not text: it holds a NUL byte (text saved as UTF-16, or a binary file)");
        return RC_FILE;
    }
    // Editors put a byte-order mark in front of UTF-8 text; it is no part of the first record.
    reader->SkipUtf8ByteOrderMark();
    // No editor writes a second one; read as a record it would be flashed as 0x00.
    if (reader->AtUtf8ByteOrderMark()) {
        tell("it begins with two byte-order marks, which no editor writes");
        return RC_FILE;
    }
    if (slots.buffer == nullptr) {
        tell("it cannot be loaded: the image buffers could not be allocated");
        return RC_NO_BUFFERS;
    }
    slots.loaded = 0;
    std::memset(slots.buffer, protocol::flash::kErasedByte, kImageBufferSize);

    std::uint32_t count = 0;
    for (std::string record; reader->ReadRecord(record, kRecordBuffer);) {
        if (count == kImageBufferSize) {
            // The record beyond the buffer is not stored.
            tell("it holds more than " + Hex(kImageBufferSize) + " records");
            return RC_IMAGE_SIZE;
        }
        std::uint8_t byte = 0;
        if (const RecordFault fault = ReadRecordByte(record, byte); fault != RecordFault::kByte) {
            tell("line " + std::to_string(count + 1) + " " + ShownRecord(record) +
                 " is no byte: " + RecordFaultText(fault));
            return RC_NOT_AN_IMAGE;
        }
        slots.buffer[count++] = byte;
    }
    if (reader->ReadFailed()) {
        tell("it cannot be read: a read failed after line " + std::to_string(count));
        return RC_FILE;
    }

    slots.kind = kind == vec_cfg ? vec_cfg : vec_code;
    const ResultCode result = CheckKind(slots.kind, slots.buffer, count, tell);
    if (result == RC_OK) {
        slots.loaded = 1;
        slots.byteCount = static_cast<std::uint16_t>(count);
        slots.sectorCount = static_cast<std::uint8_t>((count + kSectorSize - 1) / kSectorSize);
    }
    return result;
}

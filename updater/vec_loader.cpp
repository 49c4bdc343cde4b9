#include "updater/vec_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/updater_host.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kRecordBuffer = 16;  // a record is at most 15 characters, line end included
using protocol::flash::kSectorSize;

// The white space that stored files put around a byte (strtol's set): a CR before the line end,
// an indent, a trailing blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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

// The file's text as the C runtime's text mode reads it: CR LF is one line end, and a record is
// what fgets reads with a buffer of `size` bytes.
class TextRecords {
  public:
    explicit TextRecords(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void SkipUtf8ByteOrderMark() {
        if (AtUtf8ByteOrderMark()) {
            at_ += sizeof kUtf8ByteOrderMark;
        }
    }
    bool AtUtf8ByteOrderMark() const {
        return bytes_.size() - at_ >= sizeof kUtf8ByteOrderMark &&
               std::equal(std::begin(kUtf8ByteOrderMark), std::end(kUtf8ByteOrderMark),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
    }

    bool Next(std::string& record, std::size_t size) {
        record.clear();
        while (at_ < bytes_.size() && record.size() < size - 1) {
            char c = static_cast<char>(bytes_[at_++]);
            if (c == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') {
                c = static_cast<char>(bytes_[at_++]);
            }
            record += c;
            if (c == '\n') {
                break;
            }
        }
        return !record.empty();
    }

  private:
    static constexpr std::uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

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

std::string EscapedForLine(const std::string& text) {
    return platform::ShownOnOneLine(text, /*ascii=*/true);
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

ResultCode ReadImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                         std::string* cause) {
    // Only a regular file is read: some C runtimes open a folder for reading and none reads from
    // it, and opening a FIFO or a device would wait for a writer that may never come. It is read
    // once, whole: what is checked, digested and written is that one copy, whatever happens to
    // the file meanwhile.
    platform::RegularFile in = platform::RegularFile::Open(file, platform::FileAccess::kRead,
                                                           platform::FinalLink::kFollow);
    if (!in.IsOpen()) {
        if (cause != nullptr) {
            *cause = EscapedForLine(in.Error());  // it names the file itself
        }
        return RC_FILE;
    }
    bytes.clear();
    std::uint8_t block[4096];
    while (bytes.size() <= kLongestImageFile) {
        const auto got = in.Read(block);
        if (!got) {
            if (cause != nullptr) {
                *cause =
                    EscapedForLine(file.string() + ": it cannot be read: a read failed after " +
                                   Hex(static_cast<std::uint32_t>(bytes.size())) + " bytes");
            }
            return RC_FILE;
        }
        if (*got == 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + *got);
    }
    if (bytes.size() > kLongestImageFile) {
        if (cause != nullptr) {
            *cause = EscapedForLine(file.string() + ": it is longer than any image file (" +
                                    Hex(kLongestImageFile) + " bytes)");
        }
        return RC_IMAGE_SIZE;
    }
    return RC_OK;
}

ResultCode LoadVecImage(const std::filesystem::path& file, std::int32_t kind, ImageSlots& slots,
                        std::string* cause) {
    std::vector<std::uint8_t> bytes;
    if (const ResultCode r = ReadImageFile(file, bytes, cause); r != RC_OK) {
        return r;
    }
    return LoadVecBytes(bytes, file, kind, slots, cause);
}

ResultCode LoadVecBytes(std::span<const std::uint8_t> bytes, const std::filesystem::path& file,
                        std::int32_t kind, ImageSlots& slots, std::string* cause) {
    const Teller tell{file, cause};
    // Read as records, a UTF-16 file or a renamed binary image would become an image of zeros
    // and be flashed as such; neither is an image file, so neither can be loaded as one.
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) {
        tell("it is not text: it holds a NUL byte (text saved as UTF-16, or a binary file)");
        return RC_FILE;
    }
    TextRecords records(bytes);
    // Editors put a byte-order mark in front of UTF-8 text; it is no part of the first record.
    records.SkipUtf8ByteOrderMark();
    // No editor writes a second one; read as a record it would be flashed as 0x00.
    if (records.AtUtf8ByteOrderMark()) {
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
    for (std::string record; records.Next(record, kRecordBuffer);) {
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

    slots.kind = kind == vec_cfg ? vec_cfg : vec_code;
    const ResultCode result = CheckKind(slots.kind, slots.buffer, count, tell);
    if (result == RC_OK) {
        slots.loaded = 1;
        slots.byteCount = static_cast<std::uint16_t>(count);
        slots.sectorCount = static_cast<std::uint8_t>((count + kSectorSize - 1) / kSectorSize);
    }
    return result;
}

#include "updater/vec_loader.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/updater_host.h"
#include "platform/text_file.h"

namespace {

constexpr std::size_t kRecordBuffer = 16;  // a record is at most 15 characters, line end included
using protocol::flash::kSectorSize;

}  // namespace

std::uint8_t RecordByte(const std::string& record) {
    // Records come from a program whose long is 32 bits wide; a longer long must not change
    // which byte a large number stores.
    long long value = std::strtoll(record.c_str(), nullptr, 16);
    value = std::min<long long>(value, std::numeric_limits<std::int32_t>::max());
    value = std::max<long long>(value, std::numeric_limits<std::int32_t>::min());
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
}

ResultCode LoadVecImage(const std::filesystem::path& file, std::int32_t kind, ImageSlots& slots) {
    auto reader = platform::TextReader::Open(file);
    if (!reader) {
        return RC_FILE;
    }
    // Read as records, a UTF-16 file or a renamed binary image would become an image of zeros
    // and be flashed as such; neither is an image file, so neither can be loaded as one.
    if (reader->HoldsNulByte()) {
        return RC_FILE;
    }
    // Editors put a byte-order mark in front of UTF-8 text; it is no part of the first record.
    reader->SkipUtf8ByteOrderMark();
    // No editor writes a second one; read as a record it would be flashed as 0x00.
    if (reader->AtUtf8ByteOrderMark()) {
        return RC_FILE;
    }
    if (slots.buffer == nullptr) {
        return RC_NO_BUFFERS;
    }
    slots.loaded = 0;
    std::memset(slots.buffer, protocol::flash::kErasedByte, kImageBufferSize);

    std::uint32_t count = 0;
    for (std::string record; reader->ReadRecord(record, kRecordBuffer);) {
        if (count == kImageBufferSize) {
            return RC_IMAGE_SIZE;  // the record beyond the buffer is not stored
        }
        slots.buffer[count++] = RecordByte(record);
    }

    ResultCode result = RC_IMAGE_SIZE;
    if (kind == vec_cfg) {
        slots.kind = vec_cfg;
        if (slots.buffer[0] != protocol::flash::kConfigSignature[0] ||
            slots.buffer[1] != protocol::flash::kConfigSignature[1]) {
            result = RC_CFG_SIGNATURE;
        } else if (count < protocol::flash::kConfigBytes) {
            result = RC_OK;
        }
    } else {
        slots.kind = vec_code;
        const std::uint32_t length =
            (static_cast<std::uint32_t>(slots.buffer[0]) << 8) | slots.buffer[1];
        if (length + 8 <= count) {
            result = RC_OK;
        }
    }
    if (result == RC_OK) {
        slots.loaded = 1;
        slots.byteCount = static_cast<std::uint16_t>(count);
        slots.sectorCount = static_cast<std::uint8_t>((count + kSectorSize - 1) / kSectorSize);
    }
    return result;
}

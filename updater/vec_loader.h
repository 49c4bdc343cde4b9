// Image files: one hexadecimal byte per record of a text file, read into the image buffer and
// checked by their kind.
#pragma once

#include <cstdint>
#include <filesystem>

#include "engine/result_codes.h"

// The application's image members that a load fills in.
struct ImageSlots {
    std::uint8_t* buffer = nullptr;  // kImageBufferSize bytes, or null when not allocated
    std::int32_t loaded = 0;
    std::int32_t kind = 0;
    std::uint8_t sectorCount = 0;
    std::uint16_t byteCount = 0;
};

// 0, or 2 (cannot open, or not text: it holds a NUL byte), 3 (no buffer), 4 (too long, or shorter
// than its header says), 10 (configuration image without its signature).
ResultCode LoadVecImage(const std::filesystem::path& file, std::int32_t kind, ImageSlots& slots);

// The byte a record stores: strtol base 16 on the record, limited to the range of a 32-bit long.
std::uint8_t RecordByte(const std::string& record);

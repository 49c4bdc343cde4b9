// One image that the rework tool carries: what it writes, what it reads back, and how much of
// both the rework covers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tcon_protocol.h"

struct ReworkImage {
    // Null when the buffer could not be allocated.
    std::unique_ptr<std::uint8_t[]> data;
    std::unique_ptr<std::uint8_t[]> readBack;
    std::int32_t length = 0;
};

inline constexpr std::uint32_t kConfigBufferSize = protocol::flash::kConfigBytes;
inline constexpr std::uint32_t kCodeBufferSize = protocol::flash::kMaxImageBytes;
inline constexpr std::int32_t kConfigLength = protocol::flash::kConfigBytes;
// The rework writes the first eight sectors of the code region.
inline constexpr std::int32_t kCodeLength = 8 * protocol::flash::kSectorSize;
inline constexpr int kConfigResourceId = 168;
inline constexpr int kCodeResourceId = 169;

// One image that the rework tool carries: what it writes, what it reads back, and how much of
// both the rework covers.
#pragma once

#include <cstdint>

struct ReworkImage {
    std::uint8_t* data = nullptr;
    std::uint8_t* readBack = nullptr;
    std::int32_t length = 0;
};

inline constexpr std::uint32_t kConfigBufferSize = 0x4000;
inline constexpr std::uint32_t kCodeBufferSize = 0xC000;
inline constexpr std::int32_t kConfigLength = 0x4000;
inline constexpr std::int32_t kCodeLength = 0x8000;
inline constexpr int kConfigResourceId = 168;
inline constexpr int kCodeResourceId = 169;

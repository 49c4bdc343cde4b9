// Deterministic flash images of the kind a TCON carries: the factory flash of the simulated panel
// and, at build time, the sample images embedded in the rework tool are made from these, so the
// same inputs must always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tcon_sim {

// The panel's own numbers, written again here on purpose rather than taken from the tools'
// engine/tcon_protocol.h: a model that shared the tools' constants would agree with a wrong one
// and could never catch it.
inline constexpr std::uint32_t kConfigImageAddress = 0x0000;
inline constexpr std::size_t kConfigImageSize = 16 * 1024;
inline constexpr std::uint32_t kCodeImageAddress = 0x4000;
inline constexpr std::size_t kCodeImageSize = 32 * 1024;
inline constexpr std::size_t kFactoryFlashSize = 64 * 1024;

// Where the TCON firmware finds the versions it reports, inside each image.
inline constexpr std::size_t kConfigVersionOffset = 0x02DA;    // major, minor
inline constexpr std::size_t kFirmwareVersionOffset = 0x6004;  // high, low

inline constexpr std::uint8_t kConfigSignature[] = {0xA5, 0xF0};
// The code image's first two bytes hold its length less this header, big-endian.
inline constexpr std::size_t kCodeHeaderSize = 8;

struct ConfigVersion {
    std::uint8_t major;
    std::uint8_t minor;
};

inline constexpr ConfigVersion kFactoryConfigVersion{0x01, 0x02};
inline constexpr std::uint16_t kFactoryFirmwareVersion = 0x0120;

// Throws std::invalid_argument when `size` cannot hold the fixed fields.
std::vector<std::uint8_t> MakeConfigImage(std::size_t size, ConfigVersion version);

// Throws std::invalid_argument when `size` cannot hold the version or its length field.
std::vector<std::uint8_t> MakeCodeImage(std::size_t size, std::uint16_t firmwareVersion);

// 64 KiB: factory configuration and code images, filler everywhere else.
std::vector<std::uint8_t> MakeFactoryFlash();

}  // namespace tcon_sim

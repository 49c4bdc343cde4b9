// Where the panel's TCON answers in the DPCD address space.
#pragma once

#include <cstdint>

namespace tcon_sim {

// The panel's own numbers, written again here on purpose rather than taken from the tools'
// engine/tcon_protocol.h: a model that shared the tools' constants would agree with a wrong one
// and could never catch it.
inline constexpr std::uint32_t kDpcdRevisionAddress = 0x00000;
inline constexpr std::uint32_t kDpcdAddressLimit = 0x100000;  // AUX addresses have 20 bits

// The sink's identification (OUI, device name, revisions), as every DisplayPort sink has it.
inline constexpr std::uint32_t kSinkIdAddress = 0x00400;

inline constexpr std::uint32_t kCommandWindow = 0x40A6;
inline constexpr std::uint32_t kFrameSize = 7;
inline constexpr std::uint32_t kMailboxStatus = 0x40AD;
inline constexpr std::uint8_t kMailboxBusy = 0x01;
inline constexpr std::uint32_t kDataWindow = 0x40B1;
inline constexpr std::uint32_t kDataWindowSize = 256;

// Native AUX moves at most this many bytes per transaction.
inline constexpr std::uint32_t kMaxAuxTransfer = 16;

}  // namespace tcon_sim

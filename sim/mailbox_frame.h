// The 7-byte command frame written to the mailbox's command window:
// [opcode, bit 8 of (len-1), bits 7..0 of (len-1), addr 23..16, addr 15..8, addr 7..0, 0x81].
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/dpcd_map.h"

namespace tcon_sim {

// The panel's own numbers, written again here on purpose rather than taken from the tools'
// engine/tcon_protocol.h: a model that shared the tools' constants would agree with a wrong one
// and could never catch it.
enum class Opcode : std::uint8_t {
    kFlashRead = 0x00,
    kReadStatus1 = 0x01,
    kReadStatus2 = 0x02,
    kPageProgram = 0x04,
    kWriteStatus = 0x05,
    kSectorErase = 0x09,
    kRegisterRead = 0x0C,
    kRegisterWrite = 0x0E,
};

inline constexpr std::uint8_t kFrameTrailer = 0x81;
inline constexpr std::uint32_t kMaxFrameLength = 512;  // what nine bits of len-1 can say

using FrameBytes = std::array<std::uint8_t, kFrameSize>;

struct MailboxFrame {
    Opcode opcode;
    std::uint32_t length;   // 1..512
    std::uint32_t address;  // 24 bits; register commands use the low 16
};

FrameBytes EncodeFrame(const MailboxFrame& frame);

// Empty for frames the TCON does not act on: wrong trailer, unknown opcode, or a length that
// command cannot take.
std::optional<MailboxFrame> DecodeFrame(std::span<const std::uint8_t, kFrameSize> bytes);

// Flash commands only reach the flash while the TCON is in rework mode.
bool IsFlashCommand(Opcode opcode);

}  // namespace tcon_sim

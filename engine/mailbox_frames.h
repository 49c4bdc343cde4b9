// The mailbox's command frames: opcode, data length less one, a 24-bit address, and 0x81.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/tcon_access.h"

namespace mailbox {

inline constexpr std::uint8_t kFrameEnd = 0x81;

inline constexpr std::uint8_t kOpFlashRead = 0x00;
inline constexpr std::uint8_t kOpReadStatus1 = 0x01;
inline constexpr std::uint8_t kOpReadStatus2 = 0x02;
inline constexpr std::uint8_t kOpPageProgram = 0x04;
inline constexpr std::uint8_t kOpWriteStatus = 0x05;
inline constexpr std::uint8_t kOpSectorErase = 0x09;

// dataLength is the number of bytes of the data phase; commands with none, or with one byte,
// carry 0 in the length field.
inline CTconAccess::Frame MakeFrame(std::uint8_t opcode, std::uint32_t dataLength,
                                    std::uint32_t address) {
    const std::uint32_t lengthField = dataLength > 0 ? dataLength - 1 : 0;
    return {opcode,
            static_cast<std::uint8_t>((lengthField >> 8) & 0x01),
            static_cast<std::uint8_t>(lengthField & 0xFF),
            static_cast<std::uint8_t>((address >> 16) & 0xFF),
            static_cast<std::uint8_t>((address >> 8) & 0xFF),
            static_cast<std::uint8_t>(address & 0xFF),
            kFrameEnd};
}

// Only variants 2 and 3 define frames; the two differ in the register opcodes alone.
inline bool HasFrames(std::int32_t variant) {
    return variant == 2 || variant == 3;
}

inline std::optional<std::uint8_t> RegisterReadOpcode(std::int32_t variant) {
    if (variant == 2)
        return 0x0C;
    if (variant == 3)
        return 0x0E;
    return std::nullopt;
}

inline std::optional<std::uint8_t> RegisterWriteOpcode(std::int32_t variant) {
    if (variant == 2)
        return 0x0E;
    if (variant == 3)
        return 0x10;
    return std::nullopt;
}

}  // namespace mailbox

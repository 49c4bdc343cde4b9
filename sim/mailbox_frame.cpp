/*
 * Converts mailbox command frames between their seven-byte form and the MailboxFrame struct.
 * Decoding checks the trailer, the high length byte and then a length range chosen by opcode, so a
 * frame that comes back has a known opcode and a length that opcode accepts. Encoding makes none
 * of these checks and relies on its caller for valid fields.
 */
#include "sim/mailbox_frame.h"

namespace tcon_sim {
namespace {

struct LengthRange {
    std::uint32_t min;
    std::uint32_t max;
};

std::optional<LengthRange> AcceptedLengths(std::uint8_t opcode) {
    switch (static_cast<Opcode>(opcode)) {
        case Opcode::kFlashRead:
        case Opcode::kPageProgram:
            return LengthRange{1, kDataWindowSize};
        case Opcode::kReadStatus1:
        case Opcode::kReadStatus2:
        case Opcode::kRegisterRead:
            return LengthRange{1, 1};
        case Opcode::kWriteStatus:
            return LengthRange{1, 2};
        case Opcode::kSectorErase:
            // An erase moves no data, so the TCON does not look at the length.
            return LengthRange{1, kMaxFrameLength};
        case Opcode::kRegisterWrite:
            return LengthRange{3, 3};
    }
    // Opcodes outside the enum match no case and end here, which DecodeFrame turns into a rejected
    // frame.
    return std::nullopt;
}

}  // namespace

FrameBytes EncodeFrame(const MailboxFrame& frame) {
    // The length must be 1 to 512: 512 becomes 511 (0x1FF) and is sent as 1, 0xFF.
    const std::uint32_t lengthField = frame.length - 1;
    return {static_cast<std::uint8_t>(frame.opcode),
            static_cast<std::uint8_t>(lengthField >> 8 & 1),
            static_cast<std::uint8_t>(lengthField),
            static_cast<std::uint8_t>(frame.address >> 16),
            static_cast<std::uint8_t>(frame.address >> 8),
            static_cast<std::uint8_t>(frame.address),
            kFrameTrailer};
}

std::optional<MailboxFrame> DecodeFrame(std::span<const std::uint8_t, kFrameSize> bytes) {
    if (bytes[6] != kFrameTrailer || bytes[1] > 1) {
        return std::nullopt;
    }
    const auto range = AcceptedLengths(bytes[0]);
    // Bytes 0x01, 0x00 give 256 + 1, a length of 257.
    const std::uint32_t length = (std::uint32_t{bytes[1]} << 8 | bytes[2]) + 1;
    if (!range || length < range->min || length > range->max) {
        return std::nullopt;
    }
    return MailboxFrame{static_cast<Opcode>(bytes[0]), length,
                        std::uint32_t{bytes[3]} << 16 | std::uint32_t{bytes[4]} << 8 | bytes[5]};
}

bool IsFlashCommand(Opcode opcode) {
    return opcode != Opcode::kRegisterRead && opcode != Opcode::kRegisterWrite;
}

}  // namespace tcon_sim

/*
 * Works the TCON's mailbox over AUX: a frame goes into the command window, the status byte is
 * polled until its busy bit clears, and payload passes through the data window. The order differs
 * by direction: a register write fills the data window before its frame, while a register read
 * sends the frame first and fetches the answer after the wait. m_bOpen is tested again between the
 * steps.
 */
#include "rework/tq7251x.h"

#include "platform/sleep.h"

namespace {

constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;

}  // namespace

std::int32_t CTQ7251X::SendFrame(const Frame& frame) {
    // The AUX call takes a mutable buffer for both directions, so the const frame is copied first.
    Frame copy = frame;
    return NativeAuxCAPI(kWrite, protocol::kCommandWindow, static_cast<std::int32_t>(copy.size()),
                         copy.data());
}

// Sleeps once before polling and once after each poll, the successful one included. With 3 reads
// and a mailbox that stays busy it sleeps 4 times and returns timeoutValue, which lets the caller
// tell a flash timeout from a register timeout.
std::int32_t CTQ7251X::BusyWait(int reads, std::int32_t timeoutValue) {
    platform::SleepMilliseconds(protocol::kPollDelayMs);
    bool busy = false;
    for (int i = 0; i < reads; ++i) {
        if (m_bOpen) {
            std::uint8_t status = 0;
            if (NativeAuxCAPI(kRead, protocol::kMailboxStatus, 1, &status) == kOk) {
                busy = (status & protocol::kMailboxBusy) != 0;
            }
        }
        platform::SleepMilliseconds(protocol::kPollDelayMs);
        if (!busy) {
            return kTavikOk;
        }
    }
    return timeoutValue;
}

std::int32_t CTQ7251X::ReadReg(std::uint16_t reg, std::uint8_t& value) {
    if (!m_bOpen) {
        return kTavikDataFailed;
    }
    if (SendFrame(protocol::MakeFrame(protocol::Opcode::kRegisterRead2, 1, reg)) != kOk) {
        return kTavikDataFailed;
    }
    if (const std::int32_t r = BusyWait(protocol::kRegisterPolls, kTavikRegTimeout);
        r != kTavikOk) {
        return r;
    }
    if (!m_bOpen) {
        return kTavikDataFailed;
    }
    std::uint8_t answer = 0;
    if (NativeAuxCAPI(kRead, protocol::kDataWindow, 1, &answer) != kOk) {
        return kTavikDataFailed;
    }
    value = answer;
    return kTavikOk;
}

std::int32_t CTQ7251X::WriteReg(std::uint16_t reg, std::uint8_t value) {
    if (!m_bOpen) {
        return kTavikDataFailed;
    }
    auto data = protocol::RegisterWriteData(reg, value);
    if (NativeAuxCAPI(kWrite, protocol::kDataWindow, static_cast<std::int32_t>(data.size()),
                      data.data()) != kOk) {
        return kTavikDataFailed;
    }
    if (!m_bOpen) {
        return kTavikFailed;
    }
    if (SendFrame(protocol::MakeFrame(protocol::Opcode::kRegisterWrite2, data.size(), 0)) != kOk) {
        return kTavikFailed;
    }
    return BusyWait(protocol::kRegisterPolls, kTavikRegTimeout);
}

std::int32_t CTQ7251X::TransferData(std::int32_t direction, std::uint32_t length,
                                    std::uint8_t* buffer) {
    constexpr std::uint32_t kChunk = protocol::kAuxChunk;
    // 256 bytes become 16 pieces of 16, and 10 bytes one piece of 10. Above 16 the length must be
    // a multiple of 16, because the division drops a remainder.
    const std::uint32_t pieces = length <= kChunk ? 1 : length / kChunk;
    const std::uint32_t pieceLength = length <= kChunk ? length : kChunk;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        if (!m_bOpen ||
            NativeAuxCAPI(direction, protocol::kDataWindow + kChunk * i,
                          static_cast<std::int32_t>(pieceLength), buffer + kChunk * i) != kOk) {
            return kTavikDataFailed;
        }
    }
    return kTavikOk;
}

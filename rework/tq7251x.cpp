#include "rework/tq7251x.h"

#include "platform/sleep.h"

namespace {

constexpr std::uint32_t kCommandWindow = 0x40A6;
constexpr std::uint32_t kStatusRegister = 0x40AD;
constexpr std::uint32_t kDataWindow = 0x40B1;
constexpr std::uint32_t kPollDelayMs = 5;
constexpr int kRegisterReads = 400;
constexpr std::uint8_t kRegisterRead = 0x0C;
constexpr std::uint8_t kRegisterWrite = 0x0E;
constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;

}  // namespace

CTQ7251X::Frame CTQ7251X::MakeFrame(std::uint8_t opcode, std::uint8_t lengthLow,
                                    std::uint32_t address) {
    return {opcode,
            0x00,
            lengthLow,
            static_cast<std::uint8_t>((address >> 16) & 0xFF),
            static_cast<std::uint8_t>((address >> 8) & 0xFF),
            static_cast<std::uint8_t>(address & 0xFF),
            0x81};
}

std::int32_t CTQ7251X::SendFrame(const Frame& frame) {
    Frame copy = frame;
    return NativeAuxCAPI(kWrite, kCommandWindow, static_cast<std::int32_t>(copy.size()),
                         copy.data());
}

std::int32_t CTQ7251X::BusyWait(int reads, std::int32_t timeoutValue) {
    platform::SleepMilliseconds(kPollDelayMs);
    bool busy = false;
    for (int i = 0; i < reads; ++i) {
        if (m_bOpen) {
            std::uint8_t status = 0;
            if (NativeAuxCAPI(kRead, kStatusRegister, 1, &status) == kOk) {
                busy = (status & 0x01) != 0;
            }
        }
        platform::SleepMilliseconds(kPollDelayMs);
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
    if (SendFrame(MakeFrame(kRegisterRead, 0x00, reg)) != kOk) {
        return kTavikDataFailed;
    }
    if (const std::int32_t r = BusyWait(kRegisterReads, kTavikRegTimeout); r != kTavikOk) {
        return r;
    }
    if (!m_bOpen) {
        return kTavikDataFailed;
    }
    std::uint8_t answer = 0;
    if (NativeAuxCAPI(kRead, kDataWindow, 1, &answer) != kOk) {
        return kTavikDataFailed;
    }
    value = answer;
    return kTavikOk;
}

std::int32_t CTQ7251X::WriteReg(std::uint16_t reg, std::uint8_t value) {
    if (!m_bOpen) {
        return kTavikDataFailed;
    }
    std::uint8_t data[3] = {static_cast<std::uint8_t>(reg >> 8),
                            static_cast<std::uint8_t>(reg & 0xFF), value};
    if (NativeAuxCAPI(kWrite, kDataWindow, 3, data) != kOk) {
        return kTavikDataFailed;
    }
    if (!m_bOpen) {
        return kTavikFailed;
    }
    if (SendFrame(MakeFrame(kRegisterWrite, 0x02, 0)) != kOk) {
        return kTavikFailed;
    }
    return BusyWait(kRegisterReads, kTavikRegTimeout);
}

std::int32_t CTQ7251X::TransferData(std::int32_t direction, std::uint32_t length,
                                    std::uint8_t* buffer) {
    const std::uint32_t pieces = length <= 16 ? 1 : length / 16;
    const std::uint32_t pieceLength = length <= 16 ? length : 16;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        if (!m_bOpen ||
            NativeAuxCAPI(direction, kDataWindow + 16 * i, static_cast<std::int32_t>(pieceLength),
                          buffer + 16 * i) != kOk) {
            return kTavikDataFailed;
        }
    }
    return kTavikOk;
}

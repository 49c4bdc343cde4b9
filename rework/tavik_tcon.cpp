// The rework tool's TCON operations: each one mailbox command over the chip class.
#include "platform/sleep.h"
#include "rework/tavik_app.h"

namespace {

constexpr std::uint8_t kOpFlashRead = 0x00;
constexpr std::uint8_t kOpPageProgram = 0x04;
constexpr std::uint8_t kOpWriteStatus = 0x05;
constexpr std::uint8_t kOpSectorErase = 0x09;
constexpr int kFlashReads = 400;
constexpr int kProgramReads = 2;
constexpr int kEraseReads = 91;
constexpr int kStatusReads = 16;
constexpr std::uint32_t kPageBytes = 256;
constexpr std::uint32_t kDataWindow = 0x40B1;

constexpr std::uint16_t kItemCommandReg = 0x0354;
constexpr std::uint16_t kItemSelectReg = 0x0355;
constexpr std::uint16_t kItemAnswerReg = 0x0356;
constexpr std::uint8_t kReworkRequest = 0xFF;
constexpr std::uint8_t kAcknowledged = 0xAA;
constexpr int kReworkAttempts = 5;
constexpr std::uint32_t kItemPauseMs = 20;

}  // namespace

std::int32_t CTavikApp::ReadStatusReg(int which, std::uint8_t& value) {
    if (!m_bTconReady || !m_chip.m_bOpen) {
        return kTavikFailed;
    }
    const std::uint8_t opcode = which == 1 ? 0x01 : 0x02;
    if (m_chip.SendFrame(CTQ7251X::MakeFrame(opcode, 0x00, 0)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    if (const std::int32_t r = m_chip.BusyWait(kStatusReads, kTavikFlashTimeout); r != kTavikOk) {
        return r;
    }
    std::uint8_t answer = 0;
    if (!m_chip.m_bOpen || m_chip.NativeAuxCAPI(0, kDataWindow, 1, &answer) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    value = answer;
    return kTavikOk;
}

std::int32_t CTavikApp::WriteStatusRegs(const std::uint8_t* pair) {
    if (!m_bTconReady) {
        return kTavikFailed;
    }
    if (!m_chip.m_bOpen) {
        return kTavikDataFailed;
    }
    std::uint8_t data[2] = {pair[0], pair[1]};
    if (m_chip.NativeAuxCAPI(1, kDataWindow, 2, data) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    if (!m_chip.m_bOpen ||
        m_chip.SendFrame(CTQ7251X::MakeFrame(kOpWriteStatus, 0x01, 0)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    return m_chip.BusyWait(kStatusReads, kTavikFlashTimeout);
}

std::int32_t CTavikApp::EraseSector(std::uint32_t address) {
    if (!m_bTconReady || !m_chip.m_bOpen) {
        return kTavikFailed;
    }
    if (m_chip.SendFrame(CTQ7251X::MakeFrame(kOpSectorErase, 0x00, address)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    return m_chip.BusyWait(kEraseReads, kTavikFlashTimeout);
}

std::int32_t CTavikApp::ProgramPage(std::uint32_t address, const std::uint8_t* page) {
    if (!m_bTconReady) {
        return kTavikFailed;
    }
    std::uint8_t copy[kPageBytes];
    std::copy(page, page + kPageBytes, copy);
    if (m_chip.TransferData(1, kPageBytes, copy) != kTavikOk) {
        return kTavikDataFailed;
    }
    if (!m_chip.m_bOpen ||
        m_chip.SendFrame(CTQ7251X::MakeFrame(kOpPageProgram, 0xFF, address)) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    return m_chip.BusyWait(kProgramReads, kTavikFlashTimeout);
}

std::int32_t CTavikApp::ReadPage(std::uint32_t address, std::uint8_t* buffer) {
    if (!m_bTconReady) {
        return kTavikFailed;
    }
    if (!m_chip.m_bOpen ||
        m_chip.SendFrame(CTQ7251X::MakeFrame(kOpFlashRead, 0xFF, address)) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    if (const std::int32_t r = m_chip.BusyWait(kFlashReads, kTavikRegTimeout); r != kTavikOk) {
        return r;
    }
    return m_chip.TransferData(0, kPageBytes, buffer) == kTavikOk ? kTavikOk : kTavikDataFailed;
}

// The results of the register accesses are not examined: only the answer byte counts, and a
// failed answer read leaves it at 0xFF.
std::int32_t CTavikApp::SetReworkMode() {
    if (m_bTconReady) {
        m_chip.WriteReg(kItemAnswerReg, 0xFF);
    }
    for (int attempt = 0; attempt < kReworkAttempts; ++attempt) {
        if (m_bTconReady) {
            m_chip.WriteReg(kItemSelectReg, kReworkRequest);
            if (m_bTconReady) {
                m_chip.WriteReg(kItemCommandReg, 0x02);
            }
        }
        platform::SleepMilliseconds(kItemPauseMs);
        if (m_bTconReady && m_chip.m_bOpen) {
            std::uint8_t revision = 0;
            m_chip.NativeAuxCAPI(0, 0x00000, 1, &revision);
        }
        platform::SleepMilliseconds(kItemPauseMs);
        std::uint8_t answer = 0xFF;
        if (m_bTconReady) {
            m_chip.ReadReg(kItemAnswerReg, answer);
        }
        if (answer == kAcknowledged) {
            return kTavikOk;
        }
    }
    return kTavikFailed;
}

// A byte whose read fails stays 0, so an unreadable version counts as older than any target:
// the rework then runs and its read-back decides, rather than a skip record claiming the panel
// is current.
std::int32_t CTavikApp::ReadFirmwareVersion() {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (m_bTconReady) {
        m_chip.WriteReg(kItemSelectReg, 0xFC);
        m_chip.WriteReg(kItemCommandReg, 0x01);
    }
    platform::SleepMilliseconds(kItemPauseMs);
    if (m_bTconReady) {
        m_chip.ReadReg(kItemAnswerReg, high);
        m_chip.WriteReg(kItemSelectReg, 0xFD);
        m_chip.WriteReg(kItemCommandReg, 0x01);
    }
    platform::SleepMilliseconds(kItemPauseMs);
    if (m_bTconReady) {
        m_chip.ReadReg(kItemAnswerReg, low);
    }
    // Both bytes 0xFF is an erased code region, left by a rework that failed after its erase:
    // there is no firmware, and taking the masked 0x3FF for current would skip the rework that
    // the panel needs.
    if (high == 0xFF && low == 0xFF) {
        return 0;
    }
    return ((high << 8) | low) & 0x3FF;
}

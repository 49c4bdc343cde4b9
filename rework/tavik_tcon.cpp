// The rework tool's TCON operations: each one mailbox command over the chip class.
#include <algorithm>

#include "platform/sleep.h"
#include "rework/tavik_app.h"

namespace {

using protocol::Opcode;
using protocol::flash::kPageSize;

constexpr protocol::ItemWindow kItems = protocol::kPrimaryItemWindow;

}  // namespace

std::int32_t CTavikApp::ReadStatusReg(int which, std::uint8_t& value) {
    if (!m_bTconReady || !m_chip.m_bOpen) {
        return kTavikFailed;
    }
    const Opcode opcode = which == 1 ? Opcode::kReadStatus1 : Opcode::kReadStatus2;
    if (m_chip.SendFrame(protocol::MakeFrame(opcode, 1, 0)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    if (const std::int32_t r =
            m_chip.BusyWait(protocol::rework::kStatusReadPolls, kTavikFlashTimeout);
        r != kTavikOk) {
        return r;
    }
    std::uint8_t answer = 0;
    if (!m_chip.m_bOpen ||
        m_chip.NativeAuxCAPI(0, protocol::kDataWindow, 1, &answer) != CGPLib::kOk) {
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
    if (m_chip.NativeAuxCAPI(1, protocol::kDataWindow, sizeof data, data) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    if (!m_chip.m_bOpen || m_chip.SendFrame(protocol::MakeFrame(Opcode::kWriteStatus, sizeof data,
                                                                0)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    return m_chip.BusyWait(protocol::rework::kStatusWritePolls, kTavikFlashTimeout);
}

std::int32_t CTavikApp::EraseSector(std::uint32_t address) {
    if (!m_bTconReady || !m_chip.m_bOpen) {
        return kTavikFailed;
    }
    if (m_chip.SendFrame(protocol::MakeFrame(Opcode::kSectorErase, 0, address)) != CGPLib::kOk) {
        return kTavikFailed;
    }
    return m_chip.BusyWait(protocol::kErasePolls, kTavikFlashTimeout);
}

std::int32_t CTavikApp::ProgramPage(std::uint32_t address, const std::uint8_t* page) {
    if (!m_bTconReady) {
        return kTavikFailed;
    }
    std::uint8_t copy[kPageSize];
    std::copy(page, page + kPageSize, copy);
    if (m_chip.TransferData(1, kPageSize, copy) != kTavikOk) {
        return kTavikDataFailed;
    }
    if (!m_chip.m_bOpen || m_chip.SendFrame(protocol::MakeFrame(Opcode::kPageProgram, kPageSize,
                                                                address)) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    return m_chip.BusyWait(protocol::rework::kProgramPolls, kTavikFlashTimeout);
}

std::int32_t CTavikApp::ReadPage(std::uint32_t address, std::uint8_t* buffer) {
    if (!m_bTconReady) {
        return kTavikFailed;
    }
    if (!m_chip.m_bOpen || m_chip.SendFrame(protocol::MakeFrame(Opcode::kFlashRead, kPageSize,
                                                                address)) != CGPLib::kOk) {
        return kTavikDataFailed;
    }
    if (const std::int32_t r = m_chip.BusyWait(protocol::kRegisterPolls, kTavikRegTimeout);
        r != kTavikOk) {
        return r;
    }
    return m_chip.TransferData(0, kPageSize, buffer) == kTavikOk ? kTavikOk : kTavikDataFailed;
}

// The results of the register accesses are not examined: only the answer byte counts, and a
// failed answer read leaves it as none.
std::int32_t CTavikApp::SetReworkMode() {
    if (m_bTconReady) {
        m_chip.WriteReg(kItems.answerReg, protocol::item::kNoAnswer);
    }
    for (int attempt = 0; attempt < protocol::rework::kReworkAttempts; ++attempt) {
        if (m_bTconReady) {
            m_chip.WriteReg(kItems.selectReg, protocol::item::kReworkRequest);
            if (m_bTconReady) {
                m_chip.WriteReg(kItems.commandReg, protocol::item::kSet);
            }
        }
        platform::SleepMilliseconds(protocol::kReworkItemPauseMs);
        if (m_bTconReady && m_chip.m_bOpen) {
            std::uint8_t revision = 0;
            m_chip.NativeAuxCAPI(0, protocol::kDpcdRevision, 1, &revision);
        }
        platform::SleepMilliseconds(protocol::kReworkItemPauseMs);
        std::uint8_t answer = protocol::item::kNoAnswer;
        if (m_bTconReady) {
            m_chip.ReadReg(kItems.answerReg, answer);
        }
        if (answer == protocol::item::kReworkAcknowledged) {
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
    // A register access that failed may have left the TCON answering another item, whose value
    // could read as current and skip a rework the panel needs: a version not read is none.
    bool read = true;
    const auto noted = [&read](std::int32_t result) { read = read && result == kTavikOk; };
    if (m_bTconReady) {
        noted(m_chip.WriteReg(kItems.selectReg, protocol::item::kFirmwareHigh));
        noted(m_chip.WriteReg(kItems.commandReg, protocol::item::kQuery));
    }
    platform::SleepMilliseconds(protocol::rework::kVersionItemPauseMs);
    if (m_bTconReady) {
        noted(m_chip.ReadReg(kItems.answerReg, high));
        noted(m_chip.WriteReg(kItems.selectReg, protocol::item::kFirmwareLow));
        noted(m_chip.WriteReg(kItems.commandReg, protocol::item::kQuery));
    }
    platform::SleepMilliseconds(protocol::rework::kVersionItemPauseMs);
    if (m_bTconReady) {
        noted(m_chip.ReadReg(kItems.answerReg, low));
    }
    if (!read) {
        return 0;
    }
    // Both bytes erased is an erased code region, left by a rework that failed after its erase:
    // there is no firmware, and taking the masked 0x3FF for current would skip the rework that
    // the panel needs.
    if (high == protocol::flash::kErasedByte && low == protocol::flash::kErasedByte) {
        return 0;
    }
    return ((high << 8) | low) & protocol::kFirmwareVersionBits;
}

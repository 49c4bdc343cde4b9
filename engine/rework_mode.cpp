// The TCON-level steps that prepare a flash update: the rework-mode query, request and mark, and
// turning SP off. Items are set or queried through the item select, command and answer registers.
#include "engine/tcon_access.h"
#include "platform/sleep.h"

namespace {

constexpr std::uint8_t kItemQuery = 0x01;
constexpr std::uint8_t kItemSet = 0x02;
constexpr std::uint8_t kItemReworkQuery = 0xF5;
constexpr std::uint8_t kItemReworkRequest = 0xFF;
constexpr std::uint8_t kItemReworkMark = 0xFB;
constexpr std::uint8_t kInReworkMode = 0x55;
constexpr std::uint8_t kReworkAcknowledged = 0xAA;
constexpr int kReworkAttempts = 6;
constexpr std::uint32_t kItemSettleMs = 20;

constexpr std::uint8_t kSpOffBit = 0x10;
constexpr std::int32_t kSpOffCycles = 1800;
// The rework tool has long trusted this many settled readings in a row; the update waits no
// longer than that once the SP bit has read back set, and never more than kSpOffCycles.
constexpr std::int32_t kSettledReadsToEnd = 151;
constexpr std::uint8_t kSpIdle = 0x00;
constexpr std::uint8_t kSpParked = 0x3E;
constexpr std::uint32_t kSpStepMs = 2;
constexpr std::uint32_t kDpcdRevision = 0x00000;

}  // namespace

// After an item command the TCON needs a moment, and one plain DPCD read, before its answer
// register holds the answer.
ResultCode CTconAccess::ReadAnswerAfterRequest(std::uint8_t& answer) {
    platform::SleepMilliseconds(kItemSettleMs);
    if (!opened) {
        return RC_NOT_OPEN;
    }
    std::uint8_t revision = 0;
    if (const ResultCode r = Transfer(0, kDpcdRevision, 1, &revision); r != RC_OK) {
        return r;
    }
    return ReadReg(itemAnswerReg, answer);
}

ResultCode CTconAccess::CheckReworkMode(std::int32_t& inMode) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    inMode = 0;
    if (const ResultCode r = WriteReg(itemSelectReg, kItemReworkQuery); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WriteReg(itemCommandReg, kItemQuery); r != RC_OK) {
        return r;
    }
    std::uint8_t answer = 0;
    if (const ResultCode r = ReadAnswerAfterRequest(answer); r != RC_OK) {
        return r;
    }
    if (answer == kInReworkMode) {
        inMode = 1;
    }
    return RC_OK;
}

ResultCode CTconAccess::SetReworkMode() {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    for (int attempt = 0; attempt < kReworkAttempts; ++attempt) {
        if (const ResultCode r = WriteReg(itemSelectReg, kItemReworkRequest); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = WriteReg(itemCommandReg, kItemSet); r != RC_OK) {
            return r;
        }
        std::uint8_t answer = 0;
        if (const ResultCode r = ReadAnswerAfterRequest(answer); r != RC_OK) {
            return r;
        }
        if (answer == kReworkAcknowledged) {
            return RC_OK;
        }
    }
    return RC_TIMEOUT;
}

ResultCode CTconAccess::MarkReworkMode() {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (const ResultCode r = WriteReg(itemSelectReg, kItemReworkMark); r != RC_OK) {
        return r;
    }
    return WriteReg(itemCommandReg, kItemSet);
}

ResultCode CTconAccess::TurnOffSP(const CycleNotification& notify) {
    static constexpr std::uint8_t kIdleByte = 0xFF;
    bool bitSeen = false;
    std::int32_t cyclesLeft = kSpOffCycles;
    std::int32_t settledInARow = 0;
    while (true) {
        if (!bitSeen) {
            std::uint8_t control = 0;
            if (const ResultCode r = ReadReg(spControlReg, control); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpStepMs);
            if (const ResultCode r = WriteReg(spControlReg, control | kSpOffBit); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpStepMs);
            if (const ResultCode r = WriteData(1, &kIdleByte); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpStepMs);
            if (const ResultCode r = ReadReg(spControlReg, control); r != RC_OK) {
                return r;
            }
            bitSeen = (control & kSpOffBit) != 0;
        }
        if (const ResultCode r = WriteData(1, &kIdleByte); r != RC_OK) {
            return r;
        }
        platform::SleepMilliseconds(kSpStepMs);
        std::uint8_t status = 0;
        if (const ResultCode r = ReadReg(spStatusReg, status); r != RC_OK) {
            return r;
        }
        const bool settled = bitSeen && (status == kSpIdle || status == kSpParked);
        settledInARow = settled ? settledInARow + 1 : 0;
        cyclesLeft = cyclesLeft > 0 ? cyclesLeft - 1 : 0;
        if (notify) {
            notify(cyclesLeft);
        }
        if (cyclesLeft == 0 || settledInARow == kSettledReadsToEnd) {
            return RC_OK;
        }
    }
}

// The TCON-level steps that prepare a flash update: the rework-mode query, request and mark, and
// turning SP off. Items are set or queried through the item select, command and answer registers.
#include "engine/tcon_access.h"
#include "platform/sleep.h"

namespace {

using protocol::updater::kSpOffBit;
using protocol::updater::kSpPauseMs;

}  // namespace

// After an item command the TCON needs a moment, and one plain DPCD read, before its answer
// register holds the answer.
ResultCode CTconAccess::ReadAnswerAfterRequest(std::uint8_t& answer) {
    platform::SleepMilliseconds(protocol::kReworkItemPauseMs);
    if (!opened) {
        return RC_NOT_OPEN;
    }
    std::uint8_t revision = 0;
    if (const ResultCode r = Transfer(0, protocol::kDpcdRevision, 1, &revision); r != RC_OK) {
        return r;
    }
    return ReadReg(itemAnswerReg, answer);
}

ResultCode CTconAccess::CheckReworkMode(std::int32_t& inMode) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    inMode = 0;
    if (const ResultCode r = WriteReg(itemSelectReg, protocol::item::kReworkQuery); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WriteReg(itemCommandReg, protocol::item::kQuery); r != RC_OK) {
        return r;
    }
    std::uint8_t answer = 0;
    if (const ResultCode r = ReadAnswerAfterRequest(answer); r != RC_OK) {
        return r;
    }
    if (answer == protocol::item::kInReworkMode) {
        inMode = 1;
    }
    return RC_OK;
}

ResultCode CTconAccess::SetReworkMode() {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    for (int attempt = 0; attempt < protocol::updater::kReworkAttempts; ++attempt) {
        if (const ResultCode r = WriteReg(itemSelectReg, protocol::item::kReworkRequest);
            r != RC_OK) {
            return r;
        }
        if (const ResultCode r = WriteReg(itemCommandReg, protocol::item::kSet); r != RC_OK) {
            return r;
        }
        std::uint8_t answer = 0;
        if (const ResultCode r = ReadAnswerAfterRequest(answer); r != RC_OK) {
            return r;
        }
        if (answer == protocol::item::kReworkAcknowledged) {
            return RC_OK;
        }
    }
    return RC_TIMEOUT;
}

ResultCode CTconAccess::MarkReworkMode() {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (const ResultCode r = WriteReg(itemSelectReg, protocol::item::kReworkMark); r != RC_OK) {
        return r;
    }
    return WriteReg(itemCommandReg, protocol::item::kSet);
}

ResultCode CTconAccess::TurnOffSP(const CycleNotification& notify) {
    static constexpr std::uint8_t kIdleByte = protocol::updater::kSpDataByte;
    bool bitSeen = false;
    std::int32_t cyclesLeft = protocol::updater::kSpOffPassLimit;
    std::int32_t settledInARow = 0;
    while (true) {
        if (!bitSeen) {
            std::uint8_t control = 0;
            if (const ResultCode r = ReadReg(spControlReg, control); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpPauseMs);
            if (const ResultCode r = WriteReg(spControlReg, control | kSpOffBit); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpPauseMs);
            if (const ResultCode r = WriteData(1, &kIdleByte); r != RC_OK) {
                return r;
            }
            platform::SleepMilliseconds(kSpPauseMs);
            if (const ResultCode r = ReadReg(spControlReg, control); r != RC_OK) {
                return r;
            }
            bitSeen = (control & kSpOffBit) != 0;
        }
        if (const ResultCode r = WriteData(1, &kIdleByte); r != RC_OK) {
            return r;
        }
        platform::SleepMilliseconds(kSpPauseMs);
        std::uint8_t status = 0;
        if (const ResultCode r = ReadReg(spStatusReg, status); r != RC_OK) {
            return r;
        }
        const bool settled = bitSeen && protocol::IsSpSettled(status);
        settledInARow = settled ? settledInARow + 1 : 0;
        cyclesLeft = cyclesLeft > 0 ? cyclesLeft - 1 : 0;
        if (notify) {
            notify(cyclesLeft);
        }
        if (cyclesLeft == 0 || settledInARow == protocol::kSettledReadsToEnd) {
            return RC_OK;
        }
    }
}

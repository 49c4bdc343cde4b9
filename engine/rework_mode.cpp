// The TCON-level steps that prepare a flash update: the rework-mode query, request and mark, and
// turning SP off. Items are set or queried through the item select, command and answer registers.
#include "engine/sp_off_wait.h"
#include "engine/tcon_access.h"
#include "platform/sleep.h"

namespace {

// The chip access object as the SP-off wait reaches it.
class SpOffChip {
  public:
    explicit SpOffChip(CTconAccess& tcon) : tcon_(tcon) {}
    ResultCode ReadReg(std::uint16_t reg, std::uint8_t& value) { return tcon_.ReadReg(reg, value); }
    ResultCode WriteReg(std::uint16_t reg, std::uint8_t value) {
        return tcon_.WriteReg(reg, value);
    }
    ResultCode WriteDataByte(std::uint8_t byte) { return tcon_.WriteData(1, &byte); }

  private:
    CTconAccess& tcon_;
};

}  // namespace

// After an item command the TCON needs a moment, and one plain DPCD read, before its answer
// register holds the answer.
ResultCode CTconAccess::ReadAnswerAfterRequest(TconOperation step, std::uint8_t& answer) {
    platform::SleepMilliseconds(protocol::kReworkItemPauseMs);
    if (!opened) {
        return Fail(step, 0, RC_NOT_OPEN);
    }
    std::uint8_t revision = 0;
    if (const ResultCode r = Transfer(0, protocol::kDpcdRevision, 1, &revision); r != RC_OK) {
        return r;
    }
    return ReadReg(itemAnswerReg, answer);
}

ResultCode CTconAccess::CheckReworkMode(std::int32_t& inMode) {
    failure_ = {};
    if (!opened) {
        return Fail(TconOperation::kCheckReworkMode, 0, RC_NOT_OPEN);
    }
    inMode = 0;
    if (const ResultCode r = WriteReg(itemSelectReg, protocol::item::kReworkQuery); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WriteReg(itemCommandReg, protocol::item::kQuery); r != RC_OK) {
        return r;
    }
    std::uint8_t answer = 0;
    if (const ResultCode r = ReadAnswerAfterRequest(TconOperation::kCheckReworkMode, answer);
        r != RC_OK) {
        return r;
    }
    if (answer == protocol::item::kInReworkMode) {
        inMode = 1;
    }
    return RC_OK;
}

ResultCode CTconAccess::SetReworkMode() {
    failure_ = {};
    if (!opened) {
        return Fail(TconOperation::kSetReworkMode, 0, RC_NOT_OPEN);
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
        if (const ResultCode r = ReadAnswerAfterRequest(TconOperation::kSetReworkMode, answer);
            r != RC_OK) {
            return r;
        }
        if (answer == protocol::item::kReworkAcknowledged) {
            return RC_OK;
        }
    }
    return Fail(TconOperation::kSetReworkMode, 0, RC_TIMEOUT);
}

ResultCode CTconAccess::MarkReworkMode() {
    failure_ = {};
    if (!opened) {
        return Fail(TconOperation::kMarkReworkMode, 0, RC_NOT_OPEN);
    }
    if (const ResultCode r = WriteReg(itemSelectReg, protocol::item::kReworkMark); r != RC_OK) {
        return r;
    }
    return WriteReg(itemCommandReg, protocol::item::kSet);
}

// The wait ends well either way, settled or after all its cycles: the update has always gone on
// after the cycles, whatever the SP status read.
ResultCode CTconAccess::TurnOffSP(const CycleNotification& notify) {
    SpOffChip chip(*this);
    SpOffWait wait(chip, protocol::updater::kSpOff);
    return wait.Wait(notify);
}

/*
 * Runs an item read as three register operations in strict order, ending at the first failure with
 * its code and step.
 */
#include "engine/item_access.h"

#include "platform/sleep.h"

namespace {

ResultCode Fail(ResultCode code, ItemStep step, ItemStep* failedStep) {
    if (failedStep != nullptr) {
        *failedStep = step;
    }
    return code;
}

}  // namespace

// On success failedStep keeps its old content, so look at it only beside a nonzero result.
ResultCode ReadItem(CTconAccess& tcon, const protocol::ItemWindow& window, std::uint8_t itemNumber,
                    std::uint8_t& value, ItemStep* failedStep) {
    if (const ResultCode r = tcon.WriteReg(window.selectReg, itemNumber); r != RC_OK) {
        return Fail(r, ItemStep::kSelect, failedStep);
    }
    if (const ResultCode r = tcon.WriteReg(window.commandReg, protocol::item::kQuery); r != RC_OK) {
        return Fail(r, ItemStep::kCommand, failedStep);
    }
    // The answer is read once, so it has to be there when this pause ends.
    platform::SleepMilliseconds(protocol::updater::kVersionItemPauseMs);
    if (const ResultCode r = tcon.ReadReg(window.answerReg, value); r != RC_OK) {
        return Fail(r, ItemStep::kAnswer, failedStep);
    }
    return RC_OK;
}

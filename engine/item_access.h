// Reading a numbered TCON item through a window of three registers: select the item, give the
// query command, wait, read the answer.
#pragma once

#include <cstdint>

#include "engine/tcon_access.h"
#include "engine/tcon_protocol.h"

// The item registers that the chip access object knows after Open (variant 2).
inline protocol::ItemWindow PrimaryItemWindow(const CTconAccess& tcon) {
    return {tcon.itemSelectReg, tcon.itemCommandReg, tcon.itemAnswerReg};
}

// Which of the three register operations failed, so a caller can number its steps.
enum class ItemStep { kSelect = 0, kCommand = 1, kAnswer = 2 };
// How many step numbers one item read takes.
inline constexpr std::uint32_t kItemStepCount = 3;

// 0, or the code of the first failing register operation; `failedStep` says which one it was.
ResultCode ReadItem(CTconAccess& tcon, const protocol::ItemWindow& window, std::uint8_t itemNumber,
                    std::uint8_t& value, ItemStep* failedStep = nullptr);

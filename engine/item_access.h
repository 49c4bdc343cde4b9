// Reading a numbered TCON item through a window of three registers: select the item, give the
// query command, wait, read the answer.
#pragma once

#include <cstdint>

#include "engine/tcon_access.h"

struct ItemWindow {
    std::uint16_t selectReg;
    std::uint16_t commandReg;
    std::uint16_t answerReg;
};

// The item registers that the chip access object knows after Open (variant 2).
inline ItemWindow PrimaryItemWindow(const CTconAccess& tcon) {
    return {tcon.itemSelectReg, tcon.itemCommandReg, tcon.itemAnswerReg};
}

// The second set, which the variant-3 firmware answers on, and which carries the build items.
inline constexpr ItemWindow kSecondaryItemWindow{0x0134, 0x0133, 0x0135};

namespace item {
inline constexpr std::uint8_t kBuildYearHigh = 0xF6;
inline constexpr std::uint8_t kBuildYearLow = 0xF7;
inline constexpr std::uint8_t kBuildMonth = 0xF8;
inline constexpr std::uint8_t kBuildDay = 0xF9;
inline constexpr std::uint8_t kFirmwareHigh = 0xFC;
inline constexpr std::uint8_t kFirmwareLow = 0xFD;
}  // namespace item

inline constexpr std::uint16_t kConfigVersionMajorReg = 0x02E1;
inline constexpr std::uint16_t kConfigVersionMinorReg = 0x02E2;

// Which of the three register operations failed, so a caller can number its steps.
enum class ItemStep { kSelect = 0, kCommand = 1, kAnswer = 2 };

// 0, or the code of the first failing register operation; `failedStep` says which one it was.
ResultCode ReadItem(CTconAccess& tcon, const ItemWindow& window, std::uint8_t itemNumber,
                    std::uint8_t& value, ItemStep* failedStep = nullptr);

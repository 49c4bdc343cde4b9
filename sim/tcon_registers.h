// The TCON's own 16-bit register space as the mailbox's register commands reach it: mostly plain
// storage, plus the item windows through which the firmware answers queries and takes requests,
// and the SP block whose status settles some reads after it is switched off.
#pragma once

#include <array>
#include <cstdint>

#include "sim/panel_config.h"

namespace tcon_sim {

// The panel's own numbers, written again here on purpose rather than taken from the tools'
// engine/tcon_protocol.h: a model that shared the tools' constants would agree with a wrong one
// and could never catch it.

// Two windows lead to the same items; firmware generations differ in which one they serve.
struct ItemWindow {
    std::uint16_t command;
    std::uint16_t select;
    std::uint16_t answer;
};
inline constexpr ItemWindow kItemWindows[] = {{0x0354, 0x0355, 0x0356}, {0x0133, 0x0134, 0x0135}};

inline constexpr std::uint8_t kItemQuery = 1;
inline constexpr std::uint8_t kItemSet = 2;

inline constexpr std::uint8_t kItemReworkState = 0xF5;
inline constexpr std::uint8_t kItemBuildYearHigh = 0xF6;
inline constexpr std::uint8_t kItemBuildYearLow = 0xF7;
inline constexpr std::uint8_t kItemBuildMonth = 0xF8;
inline constexpr std::uint8_t kItemBuildDay = 0xF9;
inline constexpr std::uint8_t kItemMark = 0xFB;
inline constexpr std::uint8_t kItemFirmwareHigh = 0xFC;
inline constexpr std::uint8_t kItemFirmwareLow = 0xFD;
inline constexpr std::uint8_t kItemReworkRequest = 0xFF;

inline constexpr std::uint8_t kReworkActive = 0x55;  // query answer
inline constexpr std::uint8_t kReworkAck = 0xAA;     // request answer

inline constexpr std::uint16_t kConfigVersionMajorRegister = 0x02E1;
inline constexpr std::uint16_t kConfigVersionMinorRegister = 0x02E2;
inline constexpr std::uint16_t kSpControlRegister = 0x03ED;
inline constexpr std::uint8_t kSpOffBits = 0x50;
inline constexpr std::uint16_t kSpStatusRegister = 0x32F6;
inline constexpr std::uint8_t kSpStatusBusy = 0x21;
inline constexpr std::uint8_t kSpStatusSettled = 0x3E;

// What the firmware reports about itself after a power-on.
struct TconIdentity {
    BuildDate buildDate;
    std::uint16_t firmwareVersion = 0;
    std::uint8_t configMajor = 0;
    std::uint8_t configMinor = 0;
};

struct ReworkSettings {
    bool startInRework = false;
    std::uint32_t ackAttempt = 1;  // 0: never
    bool startWithSpOff = false;
};

class TconRegisters {
  public:
    TconRegisters(const TconIdentity& identity, const ReworkSettings& rework,
                  std::uint32_t spSettleReads);

    // Not const: reading the SP status is what lets it settle.
    std::uint8_t Read(std::uint16_t reg);
    void Write(std::uint16_t reg, std::uint8_t value);

    bool InRework() const { return inRework_; }
    bool Marked() const { return marked_; }
    bool SpOff() const { return !spOn_; }

  private:
    void RunItemCommand(const ItemWindow& window, std::uint8_t command);
    std::uint8_t Query(std::uint8_t item) const;
    void Set(const ItemWindow& window, std::uint8_t item);

    std::array<std::uint8_t, 0x10000> plain_{};
    TconIdentity identity_;
    ReworkSettings rework_;
    bool inRework_;
    std::uint32_t reworkRequests_ = 0;
    bool marked_ = false;
    bool spOn_ = true;
    std::uint32_t spSettleReadsLeft_;
};

}  // namespace tcon_sim

// Windows keeps one account of the power source for every program; Wine answers it from the
// host's /sys/class/power_supply (its first mains supply and first battery).
#include <windows.h>

#include "platform/power_source.h"
#include "system_error_text.h"

namespace platform {
namespace {

// SYSTEM_POWER_STATUS's values, as Microsoft documents them.
constexpr BYTE kAcOffline = 0;
constexpr BYTE kAcOnline = 1;
constexpr BYTE kBatteryCharging = 8;
constexpr BYTE kNoSystemBattery = 128;
constexpr BYTE kUnknownStatus = 255;

}  // namespace

PowerSource ReadPowerSource() {
    PowerSource source;
    source.from = "GetSystemPowerStatus";
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) {
        source.problem = "GetSystemPowerStatus failed: " + SystemErrorText(GetLastError());
        return source;
    }
    const bool noBattery =
        status.BatteryFlag != kUnknownStatus && (status.BatteryFlag & kNoSystemBattery) != 0;
    if (status.BatteryLifePercent <= 100) {
        source.percent = status.BatteryLifePercent;
    }
    source.charging =
        status.BatteryFlag != kUnknownStatus && (status.BatteryFlag & kBatteryCharging) != 0;
    if (status.ACLineStatus == kAcOnline) {
        source.kind = noBattery ? PowerSource::Kind::kNoBattery : PowerSource::Kind::kMains;
    } else if (noBattery) {
        source.kind = PowerSource::Kind::kNoBattery;
    } else if (status.ACLineStatus == kAcOffline) {
        source.kind = PowerSource::Kind::kBattery;
    } else {
        source.problem = "the system does not know whether it is on mains power";
    }
    return source;
}

}  // namespace platform

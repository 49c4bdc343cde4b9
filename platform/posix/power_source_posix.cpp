// UPower first, as the desktop's own battery indicator reads it; the kernel's power-supply class
// when UPower is not there (a minimal system, a service started before it).
#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

#include "platform/power_source.h"
#include "system_bus.h"

namespace platform {
namespace {

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
// UPower's device types and states, from its D-Bus interface description.
constexpr std::uint32_t kTypeBattery = 2;
constexpr std::uint32_t kStateCharging = 1;
constexpr std::uint32_t kStateFullyCharged = 4;
constexpr std::uint32_t kStatePendingCharge = 5;

// Fills the source only once every property has been read; on failure it returns false with the
// reason in the problem and the source untouched, so the caller can fall back.
bool ReadFromUPower(PowerSource& source, std::string& problem) {
    SystemBus bus;
    if (!bus.Open(problem)) {
        return false;
    }
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    // sd-bus stores a 'b' value as a full int, so a C++ bool here would be written past its end.
    int onBattery = 0;
    int r = sd_bus_get_property_trivial(bus.get(), kUPower, kUPowerPath, kUPower, "OnBattery",
                                        &error, 'b', &onBattery);
    if (r < 0) {
        problem = "UPower not reachable (" + SystemBus::Describe(error, r) + ")";
        sd_bus_error_free(&error);
        return false;
    }
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus.get(), kUPower, kUPowerPath, kUPower, "GetDisplayDevice", &error,
                           &reply, "");
    const char* device = nullptr;
    if (r >= 0) {
        r = sd_bus_message_read(reply, "o", &device);
    }
    // The path read from the reply points into the reply's own memory, so it is copied before the
    // reply is released.
    std::string devicePath = r >= 0 && device != nullptr ? device : "";
    sd_bus_message_unref(reply);
    if (r < 0) {
        problem = "UPower's display device not readable (" + SystemBus::Describe(error, r) + ")";
        sd_bus_error_free(&error);
        return false;
    }
    std::uint32_t type = 0;
    std::uint32_t state = 0;
    int present = 0;
    double percentage = -1;
    // Each read runs only if the one before it succeeded, so r and the error still describe the
    // first failure when they are checked below.
    r = sd_bus_get_property_trivial(bus.get(), kUPower, devicePath.c_str(), kDeviceInterface,
                                    "Type", &error, 'u', &type);
    if (r >= 0) {
        r = sd_bus_get_property_trivial(bus.get(), kUPower, devicePath.c_str(), kDeviceInterface,
                                        "State", &error, 'u', &state);
    }
    if (r >= 0) {
        r = sd_bus_get_property_trivial(bus.get(), kUPower, devicePath.c_str(), kDeviceInterface,
                                        "IsPresent", &error, 'b', &present);
    }
    if (r >= 0) {
        r = sd_bus_get_property_trivial(bus.get(), kUPower, devicePath.c_str(), kDeviceInterface,
                                        "Percentage", &error, 'd', &percentage);
    }
    if (r < 0) {
        problem = "UPower's display device not readable (" + SystemBus::Describe(error, r) + ")";
        sd_bus_error_free(&error);
        return false;
    }
    source.from = "UPower";
    const bool battery = type == kTypeBattery && present != 0;
    // The cast drops the fraction, so 79.9 becomes 79; a value outside 0 to 100, or NaN, leaves
    // the percent as it was.
    if (battery && percentage >= 0 && percentage <= 100) {
        source.percent = static_cast<int>(percentage);
    }
    // A full battery, or one waiting to charge, counts as charging too, though no current need
    // flow into it.
    source.charging = battery && (state == kStateCharging || state == kStateFullyCharged ||
                                  state == kStatePendingCharge);
    // OnBattery decides first, whatever the display device says; that device only separates mains
    // with a battery from no battery at all.
    if (onBattery != 0) {
        source.kind = PowerSource::Kind::kBattery;
    } else {
        source.kind = battery ? PowerSource::Kind::kMains : PowerSource::Kind::kNoBattery;
    }
    return true;
}

}  // namespace

PowerSource ReadPowerSource() {
    PowerSource source;
    std::string problem;
    if (ReadFromUPower(source, problem)) {
        return source;
    }
    source = ReadPowerSupplyFolder("/sys/class/power_supply");
    // UPower's reason is kept even when the folder gave a good reading, so a problem here does not
    // by itself mean that the reading failed. If both report one, they are joined as "first;
    // second".
    source.problem = source.problem.empty() ? problem : problem + "; " + source.problem;
    return source;
}

}  // namespace platform

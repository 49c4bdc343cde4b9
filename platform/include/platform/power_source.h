// What the machine runs on: mains, or a battery and how full it is. Read from the system's own
// account of it (UPower over the system bus, else the kernel's power-supply class on Linux; the
// system power status on Windows); a machine that cannot tell says why.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct PowerSource {
    enum class Kind {
        kMains,       // on mains power (a battery, if any, may be charging)
        kBattery,     // running from its battery
        kNoBattery,   // no battery at all: a desktop, a virtual machine
        kUnreadable,  // nothing could be read; `problem` says why
    };
    Kind kind = Kind::kUnreadable;
    int percent = -1;       // the battery's charge, 0 to 100; -1 when not known
    bool charging = false;  // the battery is being charged
    std::string from;       // where it was read: "UPower", "/sys/class/power_supply", ...
    std::string problem;    // why nothing (or not everything) could be read
};

PowerSource ReadPowerSource();

// The kernel's power-supply class as a folder laid out like /sys/class/power_supply: a mains or
// USB supply that is online is mains power; otherwise the system batteries (not a mouse's, whose
// scope is "Device") say how full they are and whether they charge.
PowerSource ReadPowerSupplyFolder(const std::filesystem::path& folder);

}  // namespace platform

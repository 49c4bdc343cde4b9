// The kernel's DP AUX devices as sysfs shows them: one entry per device in the drm_dp_aux_dev
// class, whose parent is the DRM connector the AUX channel belongs to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace linuxaux {

// The only places this library reads; fixed, so that no caller can point it elsewhere.
inline constexpr const char* kAuxClassFolder = "/sys/class/drm_dp_aux_dev";
inline constexpr const char* kDeviceFolder = "/dev";

struct AuxDevice {
    std::string node;                  // "drm_dp_aux0", the class entry and the /dev name
    std::filesystem::path devicePath;  // "/dev/drm_dp_aux0"
    std::string name;                  // the channel's name attribute, as the driver set it
    // From the parent's folder name "card0-eDP-1"; both empty when the parent is no connector
    // (a driver that hangs the channel off the GPU or a bridge instead).
    std::string card;
    std::string connector;
    std::string status;  // the connector's status attribute: "connected", "disconnected", ...

    bool IsEmbeddedPanel() const;  // an eDP connector: the notebook's own panel, never a monitor
    std::string Label() const;     // "/dev/drm_dp_aux0 (card0-eDP-1)"
};

struct AuxScan {
    bool interfacePresent = false;   // the class folder exists: the kernel offers the devices
    std::vector<AuxDevice> devices;  // by device number
};

AuxScan ScanAuxDevices();

// The number at the end of "card1", "eDP-2" or "drm_dp_aux10"; 0 when there is none.
unsigned TrailingNumber(const std::string& text);

}  // namespace linuxaux

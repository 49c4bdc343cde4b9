// The kernel's DP AUX devices as sysfs shows them: one entry per device in the drm_dp_aux_dev
// class. A driver that registers the channel with its connector makes the connector the device's
// parent; others hang it off the GPU or a bridge chip, or register it with no parent at all.
// Such a channel is tied to its connector through the connector's "ddc" link, whose I2C adapter
// the DRM core names after the channel, or by the rules of aux_connector_ties.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace linuxaux {

// The only places this library reads; fixed, so that no caller can point it elsewhere.
inline constexpr const char* kAuxClassFolder = "/sys/class/drm_dp_aux_dev";
inline constexpr const char* kDrmClassFolder = "/sys/class/drm";
inline constexpr const char* kDeviceFolder = "/dev";

// A DRM connector "card0-eDP-1" and what its sysfs attributes say.
struct ConnectorState {
    std::string card;       // "card0"
    std::string connector;  // "eDP-1"
    std::filesystem::path folder;
    std::string status;   // "connected", "disconnected", ...
    std::string enabled;  // "enabled" while a display pipe drives it, else "disabled"
    std::string dpms;     // "On", "Standby", "Suspend", "Off"
    std::string ddcName;  // the name of the I2C adapter its "ddc" link leads to; "" without one

    bool IsEmbeddedPanel() const;  // an eDP connector: the notebook's own panel, never a monitor
    bool IsLit() const;            // enabled and powered: AUX traffic reaches a panel that is on
    std::string Name() const;      // "card0-eDP-1"
};

struct AuxDevice {
    std::string node;                  // "drm_dp_aux0", the class entry and the /dev name
    std::filesystem::path devicePath;  // "/dev/drm_dp_aux0"
    std::string name;  // the channel's name attribute, bytes that are not UTF-8 as "\xHH"
    std::string dev;   // the device number the kernel gave it, "237:0"
    // Where the device sits: "connector", "device" (a GPU or a bridge) or "none".
    std::string parent;
    // Whether the firmware describes a panel on the channel's DisplayPort AUX bus: a device on
    // the "dp-aux" bus below the channel's parent.
    bool panelOnAuxBus = false;
    // How its connector was found: "parent", "ddc", "name", "aux-bus", "nouveau-sor", or "" when
    // none is tied.
    std::string tiedBy;
    // Why no connector is tied to it, when a rule could not tell.
    std::string untied;
    // The connector's state; empty when none is tied to the device.
    std::string card;
    std::string connector;
    std::string status;
    std::string enabled;
    std::string dpms;
    std::filesystem::path connectorFolder;

    bool IsEmbeddedPanel() const;
    bool IsLit() const;
    std::string Label() const;  // "/dev/drm_dp_aux0 (card0-eDP-1)"
};

struct AuxScan {
    bool interfacePresent = false;   // the class folder exists: the kernel offers the devices
    std::vector<AuxDevice> devices;  // by device number
    std::vector<ConnectorState> connectors;  // every DRM connector, by card and name
};

AuxScan ScanAuxDevices();

// Takes the connector and its state for the device, noting how it was found.
void TakeConnector(const ConnectorState& state, const std::string& tiedBy, AuxDevice& device);

// The connector's state as sysfs shows it now.
ConnectorState ReadConnector(const std::filesystem::path& folder);

// The number at the end of "card1", "eDP-2" or "drm_dp_aux10"; 0 when there is none.
unsigned TrailingNumber(const std::string& text);

// The text with every byte that is not part of valid UTF-8, and every control character, written
// as "\xHH": names come from drivers and firmware and must survive a JSON report and a terminal.
std::string EscapedText(const std::string& bytes);

}  // namespace linuxaux

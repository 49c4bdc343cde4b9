#include "linuxaux/device_report.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "linuxaux/aux_device_file.h"
#include "linuxaux/panel_choice.h"

namespace linuxaux {
namespace {

// The sink's own record of what the source switched on: bit 0 of each is the enable bit that the
// driver writes when it turns Panel Self Refresh or Panel Replay on for this panel.
constexpr std::uint32_t kPsrConfiguration = 0x170;
constexpr std::uint32_t kPanelReplayConfiguration = 0x1B0;

struct Use {
    std::string use;
    std::string psr;
    std::string replay;
};

using Uses = std::map<const AuxDevice*, Use>;

std::string OpenProblem(const AuxDevice& device, const AuxDeviceFile& file) {
    const int error = file.OpenError();
    if (error == EACCES || error == EPERM) {
        return device.Label() + ": no permission to read and write it (" + ErrorText(error) +
               "); the DP AUX devices belong to root: run the tool as root";
    }
    if (error == 0) {
        return device.Label() + ": " + file.Problem();
    }
    return "opening " + device.Label() + " failed: " + file.Problem();
}

std::string OffProblem(const AuxDevice& device) {
    return device.Label() + ": the panel is off (" + device.enabled + ", dpms " + device.dpms +
           "); turn the screen on and keep it from blanking until the tool ends";
}

// Read only; "?" when the sink does not answer.
std::string EnableBit(const AuxDeviceFile& file, std::uint32_t address) {
    std::uint8_t value = 0;
    if (file.ReadAt(address, std::span(&value, 1)) != 1) {
        return "?";
    }
    return (value & 0x01) != 0 ? "on" : "off";
}

// Walks the panels in the order the control library takes them; the first that is lit and
// opens is the one it uses. Returns the problem of the first panel that could not be used, when
// none could.
std::string AssignPanelUses(const AuxScan& scan, Uses& uses) {
    std::string firstProblem;
    std::vector<const AuxDevice*> lit;
    for (const PanelCard& card : ChoosePanelCards(scan.devices)) {
        for (const AuxDevice* device : card.aux) {
            if (!PanelIsLit(*device)) {
                uses[device].use = "not used: the panel is off";
                if (firstProblem.empty()) {
                    firstProblem = OffProblem(*device);
                }
                continue;
            }
            const AuxDeviceFile file(device->devicePath, device->dev);
            if (!file.IsOpen()) {
                uses[device].use = "not used: " + file.Problem();
                if (firstProblem.empty()) {
                    firstProblem = OpenProblem(*device, file);
                }
                continue;
            }
            lit.push_back(device);
            uses[device] = {"panel", EnableBit(file, kPsrConfiguration),
                            EnableBit(file, kPanelReplayConfiguration)};
        }
    }
    // The AUX layer takes the one lit internal panel, never one of several: which of them holds
    // the TCON cannot be told, and the wrong one would get the erase frames.
    if (lit.size() > 1) {
        for (const AuxDevice* device : lit) {
            uses[device].use = "not used: more than one eDP panel is lit";
        }
        return std::to_string(lit.size()) +
               " eDP panels are lit, and which one is the notebook's own cannot be told: the "
               "tools take none of them (see tconctl devices)";
    }
    return lit.empty() ? firstProblem : std::string();
}

std::string OtherUse(const AuxDevice& device) {
    if (device.card.empty()) {
        return "never used: " +
               (device.untied.empty() ? std::string("not on a DRM connector") : device.untied);
    }
    return "never used: not an eDP connector";
}

std::string NoPanelProblem(const AuxScan& scan) {
    if (!scan.interfacePresent) {
        return std::string("the kernel offers no DP AUX devices: ") + kAuxClassFolder +
               " is missing (it needs CONFIG_DRM_DISPLAY_DP_AUX_CHARDEV, named "
               "CONFIG_DRM_DP_AUX_CHARDEV before 2024, and a loaded graphics driver)";
    }
    for (const ConnectorState& connector : scan.connectors) {
        if (connector.IsEmbeddedPanel()) {
            return connector.Name() +
                   " exists, but no DP AUX device is tied to it (the driver registers its "
                   "channel without the connector)";
        }
    }
    return "no eDP connector has a DP AUX device (" + std::to_string(scan.devices.size()) +
           " DP AUX device(s), none of them a notebook panel's): there is no panel to reach; "
           "see tconctl devices";
}

}  // namespace

nlohmann::json DeviceReport(const AuxScan& scan) {
    Uses uses;
    std::string problem = AssignPanelUses(scan, uses);
    if (uses.empty()) {
        problem = NoPanelProblem(scan);
    }
    nlohmann::json devices = nlohmann::json::array();
    for (const AuxDevice& device : scan.devices) {
        const auto found = uses.find(&device);
        const Use use = found != uses.end() ? found->second : Use{OtherUse(device), "", ""};
        devices.push_back({{"device", device.devicePath.string()},
                           {"card", device.card},
                           {"connector", device.connector},
                           {"name", device.name},
                           {"status", device.status},
                           {"enabled", device.enabled},
                           {"dpms", device.dpms},
                           {"parent", device.parent},
                           {"tied_by", device.tiedBy},
                           {"psr", use.psr},
                           {"replay", use.replay},
                           {"use", use.use}});
    }
    return {{"interface", scan.interfacePresent}, {"problem", problem}, {"devices", devices}};
}

}  // namespace linuxaux

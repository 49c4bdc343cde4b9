#include "linuxaux/device_report.h"

#include <cerrno>
#include <map>
#include <string>

#include "linuxaux/aux_device_file.h"
#include "linuxaux/panel_choice.h"

namespace linuxaux {
namespace {

using Uses = std::map<const AuxDevice*, std::string>;

std::string OpenProblem(const AuxDevice& device, int error) {
    if (error == EACCES || error == EPERM) {
        return device.Label() + ": no permission to read and write it (" + ErrorText(error) +
               "); the DP AUX devices belong to root: run the tool as root";
    }
    return "opening " + device.Label() + " failed: " + ErrorText(error);
}

// Walks the panels in the order the control library takes them; the first that opens is the
// one it uses. Returns the problem of the first panel that did not open, when none did.
std::string AssignPanelUses(const AuxScan& scan, Uses& uses) {
    std::string firstProblem;
    bool chosen = false;
    for (const PanelCard& card : ChoosePanelCards(scan.devices)) {
        for (const AuxDevice* device : card.aux) {
            const AuxDeviceFile file(device->devicePath);
            if (!file.IsOpen()) {
                uses[device] = "not used: " + ErrorText(file.OpenError());
                if (firstProblem.empty()) {
                    firstProblem = OpenProblem(*device, file.OpenError());
                }
                continue;
            }
            uses[device] = chosen ? "not used: another eDP panel comes first" : "panel";
            chosen = true;
        }
    }
    return chosen ? std::string() : firstProblem;
}

std::string OtherUse(const AuxDevice& device) {
    return device.card.empty() ? "never used: not on a DRM connector"
                               : "never used: not an eDP connector";
}

std::string NoPanelProblem(const AuxScan& scan) {
    if (!scan.interfacePresent) {
        return std::string("the kernel offers no DP AUX devices: ") + kAuxClassFolder +
               " is missing (it needs CONFIG_DRM_DP_AUX_CHARDEV and a loaded graphics driver)";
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
        const auto use = uses.find(&device);
        devices.push_back({{"device", device.devicePath.string()},
                           {"card", device.card},
                           {"connector", device.connector},
                           {"name", device.name},
                           {"status", device.status},
                           {"use", use != uses.end() ? use->second : OtherUse(device)}});
    }
    return {{"interface", scan.interfacePresent}, {"problem", problem}, {"devices", devices}};
}

}  // namespace linuxaux

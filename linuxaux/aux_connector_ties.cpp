#include "linuxaux/aux_connector_ties.h"

#include <algorithm>
#include <string>

namespace linuxaux {
namespace {

bool Taken(const std::vector<AuxDevice>& devices, const ConnectorState& connector) {
    return std::any_of(devices.begin(), devices.end(), [&](const AuxDevice& device) {
        return device.connectorFolder == connector.folder;
    });
}

std::string Names(const std::vector<const ConnectorState*>& connectors) {
    std::string names;
    for (const ConnectorState* connector : connectors) {
        names += (names.empty() ? "" : ", ") + connector->Name();
    }
    return names;
}

}  // namespace

// nouveau (nouveau_connector.c, nouveau_connector_create) gives the channel its connector's name
// ("eDP-1") and as its device the connector's kdev, which does not exist yet at that point: the
// channel is registered with no parent (drm_dp_aux_register_devnode in drm_dp_aux_dev.c), and the
// connector, made with drm_connector_init, has no "ddc" (drm_sysfs.c). The name is then the one
// link left. A connector's name is unique within its card only, so a name that two connectors
// without a device of their own carry, or that two such channels carry, ties nothing.
void TieByChannelName(std::vector<AuxDevice>& devices,
                      const std::vector<ConnectorState>& connectors) {
    for (AuxDevice& device : devices) {
        if (!device.tiedBy.empty() || device.parent != "none" || device.name.empty()) {
            continue;
        }
        const auto sameName = std::count_if(devices.begin(), devices.end(), [&](const auto& o) {
            return o.tiedBy.empty() && o.parent == "none" && o.name == device.name;
        });
        std::vector<const ConnectorState*> named;
        for (const ConnectorState& connector : connectors) {
            if (connector.connector == device.name && !Taken(devices, connector)) {
                named.push_back(&connector);
            }
        }
        if (named.size() == 1 && sameName == 1) {
            TakeConnector(*named.front(), "name", device);
        } else if (named.size() > 1) {
            device.untied = "its name " + device.name + " is that of " +
                            std::to_string(named.size()) + " connectors (" + Names(named) +
                            "), and which one it belongs to cannot be told";
        } else if (named.size() == 1) {
            device.untied = std::to_string(sameName) + " channels without a parent are named " +
                            device.name + ", and which one is " + named.front()->Name() +
                            "'s cannot be told";
        } else {
            device.untied = "no parent, and no connector's ddc or name matches it";
        }
    }
}

// eDP bridges and SoC controllers (ti-sn65dsi86.c, msm's dp_aux.c; parade-ps8640, analogix and
// mediatek likewise) register the channel under the bridge or controller, and the connector that
// drm_bridge_connector_init makes for ti-sn65dsi86 has no "ddc". Their panel, though,
// is described by the firmware on the channel's DisplayPort AUX bus, and drm_dp_aux_bus.c
// (of_dp_aux_populate_bus) registers it as a child of the channel's device named
// "aux-<that device>" on the "dp-aux" bus. Only an embedded panel is ever described so, never a
// monitor on a port. Such a channel is tied to the eDP connector when it is the one channel with
// a panel on its bus and that connector the one eDP connector without a device: a pairing of
// several with several is not told by sysfs.
void TieByPanelOnAuxBus(std::vector<AuxDevice>& devices,
                        const std::vector<ConnectorState>& connectors) {
    std::vector<AuxDevice*> withPanel;
    for (AuxDevice& device : devices) {
        if (device.tiedBy.empty() && device.parent == "device") {
            if (device.panelOnAuxBus) {
                withPanel.push_back(&device);
            } else {
                device.untied =
                    "its parent (a GPU, bridge or controller) has no panel on its AUX "
                    "bus, and no connector's ddc names it";
            }
        }
    }
    if (withPanel.empty()) {
        return;
    }
    std::vector<const ConnectorState*> panels;
    for (const ConnectorState& connector : connectors) {
        if (connector.IsEmbeddedPanel() && !Taken(devices, connector)) {
            panels.push_back(&connector);
        }
    }
    if (withPanel.size() == 1 && panels.size() == 1) {
        TakeConnector(*panels.front(), "aux-bus", *withPanel.front());
        return;
    }
    for (AuxDevice* device : withPanel) {
        device->untied =
            panels.empty()
                ? "a panel is on its AUX bus, but no eDP connector is left without a device"
                : std::to_string(withPanel.size()) +
                      " channels with a panel on their AUX bus and " +
                      std::to_string(panels.size()) + " eDP connectors without a device (" +
                      Names(panels) + "): which belongs to which cannot be told";
    }
}

namespace {

// "sor-0f41-00c2": older nouveau's name for every DisplayPort channel, from its output's DCB
// hashes, which sysfs shows nowhere else.
bool IsOlderNouveauName(const std::string& name) {
    if (name.size() != 13 || name.rfind("sor-", 0) != 0 || name[8] != '-') {
        return false;
    }
    return std::all_of(name.begin() + 4, name.end(), [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

}  // namespace

// Older nouveau (nouveau_connector.c, nouveau_connector_create, before it named the channel after
// its connector) named each channel "sor-%04x-%04x" and registered it with the GPU as its parent
// (aux.dev = dev->dev) or, later, with none; its connectors have no "ddc". The name says which
// output of the card's table the channel drives, but not which connector that is. Such a channel
// is tied to the eDP connector when it is the one channel so named that nothing else tied and
// that connector the one eDP connector without a device: a notebook with a DisplayPort port
// beside its panel has two such channels, and then neither is taken.
void TieByOlderNouveauName(std::vector<AuxDevice>& devices,
                           const std::vector<ConnectorState>& connectors) {
    std::vector<AuxDevice*> named;
    for (AuxDevice& device : devices) {
        if (device.tiedBy.empty() && device.parent != "connector" &&
            IsOlderNouveauName(device.name)) {
            named.push_back(&device);
        }
    }
    if (named.empty()) {
        return;
    }
    std::vector<const ConnectorState*> panels;
    for (const ConnectorState& connector : connectors) {
        if (connector.IsEmbeddedPanel() && !Taken(devices, connector)) {
            panels.push_back(&connector);
        }
    }
    if (named.size() == 1 && panels.size() == 1) {
        TakeConnector(*panels.front(), "nouveau-sor", *named.front());
        named.front()->untied.clear();
        return;
    }
    for (AuxDevice* device : named) {
        device->untied = std::to_string(named.size()) + " channels carry older nouveau's names (" +
                         device->name + " among them) and " + std::to_string(panels.size()) +
                         " eDP connectors have no device: which is the panel's cannot be told";
    }
}

}  // namespace linuxaux

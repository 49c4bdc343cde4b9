// The part of sysfs that the library reads, as the kernel lays it out: the drm_dp_aux_dev class
// folder with one link per device into the device tree, where each AUX device sits below its
// parent with its name and dev attributes and a "device" link to that parent. The parent is the
// connector "card0-eDP-1" (with its status, enabled and dpms), or the GPU or a bridge (the device
// in a "drm_dp_aux_dev" glue folder below it), or none (the device in the virtual tree, with no
// link). A bridge's folder is the layout's "bridge", and "panel_on_aux_bus" puts a panel on the
// channel's DisplayPort AUX bus below it. The drm class folder lists the connectors; a
// connector's "ddc" link leads to an I2C adapter with a name, and its "edid" holds the bytes of
// the layout's "edid" (hexadecimal digits), empty without one.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace notebook {

// Builds the tree below `root` (a fresh tmpfs mounted on /sys) from the layout's "interface"
// flag and its devices. Throws std::filesystem::filesystem_error.
void BuildSysfs(const std::filesystem::path& root, const nlohmann::json& layout);

}  // namespace notebook

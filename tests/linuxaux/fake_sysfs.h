// The part of sysfs that the library reads, as the kernel lays it out: the drm_dp_aux_dev class
// folder with one link per device into the device tree, where each AUX device sits below its
// parent (a connector "card0-eDP-1" with its status, or the GPU itself) with its name attribute
// and a "device" link to that parent.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace notebook {

// Builds the tree below `root` (a fresh tmpfs mounted on /sys) from the layout's "interface"
// flag and its devices. Throws std::filesystem::filesystem_error.
void BuildSysfs(const std::filesystem::path& root, const nlohmann::json& layout);

}  // namespace notebook

// A /dev of the notebook's own: a tmpfs over /dev that holds the few nodes a program needs,
// bound from the machine's /dev, and the served DP AUX files bound where the kernel's device
// nodes would be. Creating them in the machine's /dev would show them to every process.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "mount_scope.h"

namespace notebook {

class FakeDev {
  public:
    // `scratch` is a folder for the machine's /dev to stay reachable in; `served` holds the FUSE
    // files. Devices with "node_missing" get no node (a device that went away). Throws.
    FakeDev(const std::filesystem::path& scratch, const std::filesystem::path& served,
            const nlohmann::json& devices);
    ~FakeDev();
    FakeDev(const FakeDev&) = delete;
    FakeDev& operator=(const FakeDev&) = delete;

  private:
    void Bind(const std::filesystem::path& from, const std::filesystem::path& to);

    std::vector<std::unique_ptr<MountScope>> mounts_;
};

}  // namespace notebook

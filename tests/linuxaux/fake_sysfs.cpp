#include "fake_sysfs.h"

#include <fstream>
#include <string>

namespace notebook {
namespace fs = std::filesystem;

namespace {

void WriteAttribute(const fs::path& file, const std::string& value) {
    std::ofstream(file) << value << '\n';
}

// Each card is a GPU of its own; "card1-DP-2" lives below the second one.
fs::path GpuFolder(const fs::path& root, unsigned card) {
    return root / "devices/pci0000:00" / ("0000:00:0" + std::to_string(card + 2) + ".0");
}

// The parent of an AUX device: the connector's folder below its card, or the GPU's own folder
// for a device that hangs off no connector.
fs::path ParentFolder(const fs::path& root, const nlohmann::json& device) {
    const std::string connector = device.value("connector", "");
    if (connector.empty()) {
        return GpuFolder(root, 0);
    }
    const std::string card = connector.substr(0, connector.find('-'));
    const fs::path folder = GpuFolder(root, std::stoul(card.substr(4))) / "drm" / card / connector;
    fs::create_directories(folder);
    WriteAttribute(folder / "status", device.value("status", "connected"));
    WriteAttribute(folder / "enabled",
                   device.value("status", "connected") == "connected" ? "enabled" : "disabled");
    return folder;
}

}  // namespace

void BuildSysfs(const fs::path& root, const nlohmann::json& layout) {
    if (!layout.value("interface", true)) {
        return;
    }
    const fs::path classFolder = root / "class/drm_dp_aux_dev";
    fs::create_directories(classFolder);
    for (const auto& device : layout.at("devices")) {
        const std::string node = device.at("node").get<std::string>();
        const fs::path folder = ParentFolder(root, device) / node;
        fs::create_directories(folder);
        WriteAttribute(folder / "name", device.value("name", "AUX " + node));
        WriteAttribute(folder / "dev", "237:" + node.substr(node.find_first_of("0123456789")));
        // As sysfs writes it: up to the common ancestor, then down to the parent by name.
        const fs::path parent = folder.parent_path();
        fs::create_directory_symlink(fs::path("../..") / parent.filename(), folder / "device");
        fs::create_directory_symlink(fs::relative(folder, classFolder), classFolder / node);
    }
}

}  // namespace notebook

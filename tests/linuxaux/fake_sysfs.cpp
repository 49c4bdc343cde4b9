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

unsigned CardNumber(const std::string& connector) {
    const std::string card = connector.substr(0, connector.find('-'));
    return static_cast<unsigned>(std::stoul(card.substr(4)));
}

// The name attribute's bytes: "name_bytes" carries what a JSON string cannot (bytes that are not
// UTF-8).
std::string NameOf(const nlohmann::json& device, const std::string& node) {
    if (device.contains("name_bytes")) {
        std::string bytes;
        for (const auto& byte : device.at("name_bytes")) {
            bytes += static_cast<char>(byte.get<int>());
        }
        return bytes;
    }
    return device.value("name", "AUX " + node);
}

// The layout's "edid", hexadecimal digits, as the bytes of the attribute.
std::string EdidBytes(const nlohmann::json& device) {
    const std::string digits = device.value("edid", "");
    std::string bytes;
    for (std::size_t at = 0; at + 1 < digits.size(); at += 2) {
        bytes += static_cast<char>(std::stoul(digits.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

// The connector's folder below its card, with the attributes the DRM core gives it, a class
// entry for it, and a "ddc" link to an I2C adapter of the given name when the layout names one.
fs::path MakeConnector(const fs::path& root, const nlohmann::json& device, unsigned& adapters) {
    const std::string connector = device.at("connector").get<std::string>();
    const std::string card = connector.substr(0, connector.find('-'));
    const fs::path gpu = GpuFolder(root, CardNumber(connector));
    const fs::path folder = gpu / "drm" / card / connector;
    fs::create_directories(folder);
    const std::string status = device.value("status", "connected");
    const std::string enabled =
        device.value("enabled", status == "connected" ? "enabled" : "disabled");
    WriteAttribute(folder / "status", status);
    WriteAttribute(folder / "enabled", enabled);
    WriteAttribute(folder / "dpms", device.value("dpms", enabled == "enabled" ? "On" : "Off"));
    // Every connector has the attribute; it holds what the driver last read of the sink's EDID,
    // and nothing while it has read none (drm_sysfs.c).
    std::ofstream(folder / "edid", std::ios::binary) << EdidBytes(device);
    const fs::path classEntry = root / "class/drm" / connector;
    if (!fs::is_symlink(classEntry)) {
        fs::create_directory_symlink(fs::relative(folder, classEntry.parent_path()), classEntry);
    }
    if (device.contains("ddc") && !fs::is_symlink(folder / "ddc")) {
        const fs::path adapter = gpu / ("i2c-" + std::to_string(adapters++));
        fs::create_directories(adapter);
        WriteAttribute(adapter / "name", device.at("ddc").get<std::string>());
        fs::create_directory_symlink(fs::relative(adapter, folder), folder / "ddc");
    }
    return folder;
}

// Where the AUX device sits and what its "device" link names, as the kernel lays out a class
// device: below its parent, in a glue folder named after the class when the parent is not a
// class device itself, or in the virtual tree when it has no parent.
fs::path AuxFolder(const fs::path& root, const nlohmann::json& device, const fs::path& connector,
                   const std::string& node) {
    const std::string parent = device.value("parent", connector.empty() ? "gpu" : "connector");
    fs::path above;
    if (parent == "connector") {
        above = connector;
    } else if (parent == "gpu") {
        const std::string name = device.value("connector", "");
        above = GpuFolder(root, name.empty() ? 0 : CardNumber(name));
    } else if (parent == "bridge") {
        // A bridge chip on an I2C bus or a SoC's own controller, by the folder the layout names.
        above = root / "devices/platform/soc" / device.value("bridge", "ae00000.edp-bridge");
    } else {
        const fs::path folder = root / "devices/virtual/drm_dp_aux_dev" / node;
        fs::create_directories(folder);
        return folder;
    }
    const fs::path folder = parent == "connector" ? above / node : above / "drm_dp_aux_dev" / node;
    fs::create_directories(folder);
    fs::create_directory_symlink(fs::relative(above, folder), folder / "device");
    // A panel the firmware describes on the channel's AUX bus: drm_dp_aux_bus.c registers it below
    // the channel's device as "aux-<device>", on the "dp-aux" bus.
    if (device.value("panel_on_aux_bus", false)) {
        const fs::path panel = above / ("aux-" + above.filename().string());
        const fs::path bus = root / "bus/dp-aux";
        fs::create_directories(panel);
        fs::create_directories(bus);
        fs::create_directory_symlink(fs::relative(bus, panel), panel / "subsystem");
    }
    return folder;
}

}  // namespace

void BuildSysfs(const fs::path& root, const nlohmann::json& layout) {
    if (!layout.value("interface", true)) {
        return;
    }
    const fs::path classFolder = root / "class/drm_dp_aux_dev";
    fs::create_directories(classFolder);
    fs::create_directories(root / "class/drm");
    unsigned adapters = 0;
    for (const auto& device : layout.at("devices")) {
        const std::string node = device.at("node").get<std::string>();
        const fs::path connector = device.value("connector", "").empty()
                                       ? fs::path()
                                       : MakeConnector(root, device, adapters);
        const fs::path folder = AuxFolder(root, device, connector, node);
        WriteAttribute(folder / "name", NameOf(device, node));
        WriteAttribute(folder / "dev",
                       device.value("dev", "237:" + node.substr(node.find_first_of("0123456789"))));
        fs::create_directory_symlink(fs::relative(folder, classFolder), classFolder / node);
    }
}

}  // namespace notebook

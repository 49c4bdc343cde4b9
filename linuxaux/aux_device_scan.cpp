#include "linuxaux/aux_device_scan.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace linuxaux {
namespace fs = std::filesystem;

namespace {

constexpr const char* kClassEntryPrefix = "drm_dp_aux";

// A sysfs attribute's first line; empty when it cannot be read (an attribute that a kernel does
// not have, or a device that went away while we looked).
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The connector a channel belongs to is its parent device, named "card<N>-<connector>" by the
// DRM core; anything else (a GPU, a bridge chip) is no connector.
void TakeConnector(const fs::path& entry, AuxDevice& device) {
    // Resolved rather than read: the link's text is relative ("../../card0-eDP-1").
    std::error_code ec;
    const fs::path parent = fs::canonical(entry / "device", ec);
    if (ec) {
        return;
    }
    const std::string folder = parent.filename().string();
    const auto dash = folder.find('-');
    if (folder.rfind("card", 0) != 0 || dash == std::string::npos || dash == 4 ||
        dash + 1 == folder.size() ||
        !std::all_of(folder.begin() + 4, folder.begin() + static_cast<long>(dash),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return;
    }
    device.card = folder.substr(0, dash);
    device.connector = folder.substr(dash + 1);
    device.status = ReadAttribute(entry / "device" / "status");
}

bool IsAuxEntry(const std::string& name) {
    return name.size() > std::char_traits<char>::length(kClassEntryPrefix) &&
           name.rfind(kClassEntryPrefix, 0) == 0;
}

}  // namespace

bool AuxDevice::IsEmbeddedPanel() const {
    return connector.rfind("eDP-", 0) == 0;
}

std::string AuxDevice::Label() const {
    return devicePath.string() + " (" + (card.empty() ? "no connector" : card + "-" + connector) +
           ")";
}

unsigned TrailingNumber(const std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') {
        --start;
    }
    unsigned value = 0;
    for (std::size_t i = start; i < text.size() && value < 100000; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

AuxScan ScanAuxDevices() {
    AuxScan scan;
    std::error_code ec;
    fs::directory_iterator entries(kAuxClassFolder, ec);
    if (ec) {
        return scan;
    }
    scan.interfacePresent = true;
    for (const auto& entry : entries) {
        const std::string node = entry.path().filename().string();
        if (!IsAuxEntry(node)) {
            continue;
        }
        AuxDevice device;
        device.node = node;
        device.devicePath = fs::path(kDeviceFolder) / node;
        device.name = ReadAttribute(entry.path() / "name");
        TakeConnector(entry.path(), device);
        scan.devices.push_back(std::move(device));
    }
    std::sort(scan.devices.begin(), scan.devices.end(), [](const AuxDevice& a, const AuxDevice& b) {
        return TrailingNumber(a.node) < TrailingNumber(b.node);
    });
    return scan;
}

}  // namespace linuxaux

#include <fstream>
#include <string>
#include <system_error>

#include "platform/power_source.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// One attribute's first line, without its line feed; empty when it cannot be read.
std::string Attribute(const fs::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

int Number(const std::string& text, int fallback) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

PowerSource ReadPowerSupplyFolder(const fs::path& folder) {
    PowerSource source;
    source.from = folder.string();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        source.problem = folder.string() + ": " + error.message();
        return source;
    }
    bool mainsOnline = false;
    int batteries = 0;
    int lowest = -1;
    bool anyCharging = false;
    for (const fs::directory_entry& entry : entries) {
        const fs::path supply = entry.path();
        if (Attribute(supply, "scope") == "Device") {
            continue;  // a mouse's or a keyboard's own battery
        }
        const std::string type = Attribute(supply, "type");
        if (type == "Mains" || type == "USB") {
            mainsOnline = mainsOnline || Number(Attribute(supply, "online"), 0) == 1;
        } else if (type == "Battery") {
            if (Attribute(supply, "present") == "0") {
                continue;  // an empty battery bay
            }
            ++batteries;
            const std::string status = Attribute(supply, "status");
            anyCharging = anyCharging || status == "Charging" || status == "Full";
            const int capacity = Number(Attribute(supply, "capacity"), -1);
            if (capacity >= 0 && capacity <= 100 && (lowest < 0 || capacity < lowest)) {
                lowest = capacity;
            }
        }
    }
    source.percent = lowest;
    source.charging = anyCharging;
    if (mainsOnline) {
        source.kind = PowerSource::Kind::kMains;
    } else if (batteries > 0) {
        source.kind = PowerSource::Kind::kBattery;
    } else {
        source.kind = PowerSource::Kind::kNoBattery;
    }
    return source;
}

}  // namespace platform

#include "control_library.h"

#include <vector>

namespace {

std::optional<nlohmann::json> Parsed(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::optional<DeviceReporter> FindDeviceReporter() {
    for (gpuaux::RuntimeModule& module : gpuaux::RuntimeModules()) {
        if (auto report = Parsed(module.deviceReport)) {
            return DeviceReporter{std::move(module), std::move(*report)};
        }
    }
    return std::nullopt;
}

std::string DescribeControlLibrary() {
    std::string lines;
    std::string looked;
    for (const gpuaux::RuntimeModule& module : gpuaux::RuntimeModules()) {
        looked += (looked.empty() ? "" : " or ") + module.looksFor;
        if (module.file.empty()) {
            continue;
        }
        const std::string kind =
            module.deviceReport ? "the kernel's DP AUX devices: a real panel"
                                : "no DP AUX devices: the simulated panel or a driver's runtime";
        lines += (lines.empty() ? "" : "\n") + std::string(module.runtime->moduleLabel) + ": " +
                 module.file + " (" + kind + ")";
    }
    if (lines.empty()) {
        return "Graphics runtime: none found where the AUX layer looks for " + looked +
               "; no panel can be reached.";
    }
    return lines;
}

std::optional<std::string> PanelUnreachable() {
    const auto reporter = FindDeviceReporter();
    if (!reporter) {
        return std::nullopt;
    }
    const std::string problem = reporter->report.value("problem", "");
    if (problem.empty()) {
        return std::nullopt;
    }
    return problem;
}

std::optional<std::pair<std::string, std::string>> PanelSelfRefresh() {
    const auto reporter = FindDeviceReporter();
    if (!reporter) {
        return std::nullopt;
    }
    for (const auto& device : reporter->report.value("devices", nlohmann::json::array())) {
        if (device.value("use", "") == "panel") {
            return std::make_pair(device.value("psr", "?"), device.value("replay", "?"));
        }
    }
    return std::nullopt;
}

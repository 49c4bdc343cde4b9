#include "control_library.h"

#include <vector>

#include "gpuaux/failure_causes.h"
#include "platform/module.h"

namespace {

// In the module that holds the AUX layer (this program), so the folders are the layer's own.
const int kModuleAnchor = 0;

std::string KindOf(const gpuaux::RuntimeModule& module) {
    if (module.simulated) {
        return "the simulated panel of a build tree";
    }
    if (module.deviceReport) {
        return "the kernel's DP AUX devices: a real panel";
    }
    return "the graphics driver's runtime";
}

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

std::vector<RuntimeFile> RuntimeFiles() {
    std::vector<RuntimeFile> files;
    for (const gpuaux::RuntimeModule& module : gpuaux::RuntimeModules()) {
        RuntimeFile file{module.runtime->moduleLabel, module.looksFor, {}, {}};
        if (!module.file.empty()) {
            file.path = module.file;
            file.kind = KindOf(module);
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::string RuntimeFolders() {
    std::string folders;
    for (const auto& folder : platform::TrustedRuntimeFolders(&kModuleAnchor)) {
        folders += (folders.empty() ? "" : ", ") + folder.string();
    }
    return folders;
}

std::string DescribeControlLibrary() {
    std::string text;
    std::string names;
    for (const RuntimeFile& file : RuntimeFiles()) {
        names += (names.empty() ? "" : " nor ") + file.fileName;
        if (!file.path.empty()) {
            text += (text.empty() ? "" : "\n") + file.label + ": " + file.path.string() + " (" +
                    file.kind + ")";
        }
    }
    if (text.empty()) {
        text = "Graphics runtime: none where the AUX layer looks (" + RuntimeFolders() +
               " holds neither " + names + "); no panel can be reached.";
    }
    return text + "\n" + kExitCodesWhere;
}

std::optional<std::string> PanelUnreachable() {
    // The words zelvo and tavik use for the same machine.
    std::string problem = gpuaux::NoPanelReachableCause();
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

#include "control_library.h"

#include <string>

#include "gpuaux/control_lib_api.h"
#include "gpuaux/failure_causes.h"
#include "linuxaux/report_api.h"

namespace {

// In the module that holds the AUX layer (this program), so the folders are the layer's own.
const int kModuleAnchor = 0;

}  // namespace

LoadedControlLibrary::LoadedControlLibrary()
    : module_(platform::LoadTrustedRuntime(kControlLibBaseName, &kModuleAnchor)) {
    if (module_ == nullptr) {
        return;
    }
    // The folder of the file the loader took, named by one of its entry points.
    if (const void* entry = platform::FindSymbol(module_, kCtlInitName)) {
        path_ =
            platform::ModuleDirectory(entry) / platform::SharedLibraryFileName(kControlLibBaseName);
    }
}

LoadedControlLibrary::~LoadedControlLibrary() {
    platform::UnloadModule(module_);
}

bool LoadedControlLibrary::ReportsDevices() const {
    return platform::FindSymbol(module_, kAuxDeviceReportName) != nullptr;
}

std::optional<nlohmann::json> LoadedControlLibrary::DeviceReport() const {
    const auto report =
        reinterpret_cast<PfnAuxDeviceReport>(platform::FindSymbol(module_, kAuxDeviceReportName));
    if (report == nullptr) {
        return std::nullopt;
    }
    // The devices may change between the two calls; the second one's length is what counts.
    std::string text(report(nullptr, 0) + 1, '\0');
    const std::size_t length = report(text.data(), text.size());
    if (length == 0 || length >= text.size()) {
        return std::nullopt;
    }
    text.resize(length);
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> LoadedControlLibrary::LastKernelError() const {
    const auto last = reinterpret_cast<PfnAuxLastKernelError>(
        platform::FindSymbol(module_, kAuxLastKernelErrorName));
    if (last == nullptr) {
        return std::nullopt;
    }
    char text[128] = {};
    const std::size_t length = last(text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return std::nullopt;
    }
    return std::string(text, length);
}

std::string DescribeControlLibrary() {
    const LoadedControlLibrary library;
    if (!library.IsLoaded()) {
        return "Control library: none found where the AUX layer looks for " +
               platform::SharedLibraryFileName(kControlLibBaseName) + "; no panel can be reached.";
    }
    const std::string kind = library.ReportsDevices()
                                 ? "the kernel's DP AUX devices: a real panel"
                                 : "no DP AUX devices: the simulated panel or a driver's runtime";
    return "Control library: " + library.Path().string() + " (" + kind + ")";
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
    const LoadedControlLibrary library;
    const auto report = library.DeviceReport();
    if (!report) {
        return std::nullopt;
    }
    for (const auto& device : report->value("devices", nlohmann::json::array())) {
        if (device.value("use", "") == "panel") {
            return std::make_pair(device.value("psr", "?"), device.value("replay", "?"));
        }
    }
    return std::nullopt;
}

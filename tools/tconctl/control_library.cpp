#include "control_library.h"

#include <string>

#include "gpuaux/adl_api.h"
#include "gpuaux/aux_layer.h"
#include "gpuaux/control_lib_api.h"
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

namespace {

// Only the simulated panel's libraries name a lock of their own for each panel file.
constexpr const char* kSimulatedPanelExport = "panelLockName";

std::string KindOf(platform::ModuleHandle module) {
    if (platform::FindSymbol(module, kSimulatedPanelExport) != nullptr) {
        return "the simulated panel of a build tree";
    }
    if (platform::FindSymbol(module, kAuxDeviceReportName) != nullptr) {
        return "the kernel's DP AUX devices: a real panel";
    }
    return "the graphics driver's runtime";
}

}  // namespace

std::vector<RuntimeFile> RuntimeFiles() {
    struct Known {
        gpuaux::RuntimeKind runtime;
        const char* baseName;
        const char* entry;
    };
    std::vector<RuntimeFile> files;
    for (const Known& known :
         {Known{gpuaux::RuntimeKind::kIntelControlLibrary, kControlLibBaseName, kCtlInitName},
          Known{gpuaux::RuntimeKind::kAmdDisplayLibrary, kAdlBaseName, kAdlCreateName}}) {
        RuntimeFile file{gpuaux::RuntimeName(known.runtime),
                         platform::SharedLibraryFileName(known.baseName),
                         {},
                         {}};
        const platform::ModuleHandle module =
            platform::LoadTrustedRuntime(known.baseName, &kModuleAnchor);
        if (const void* entry = platform::FindSymbol(module, known.entry)) {
            file.path = platform::ModuleDirectory(entry) / file.fileName;
            file.kind = KindOf(module);
        }
        platform::UnloadModule(module);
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

std::string RuntimeLabel(const RuntimeFile& file) {
    return file.fileName == platform::SharedLibraryFileName(kControlLibBaseName) ? "Control library"
                                                                                 : file.runtime;
}

std::string DescribeControlLibrary() {
    std::string text;
    for (const RuntimeFile& file : RuntimeFiles()) {
        if (!file.path.empty()) {
            text += (text.empty() ? "" : "\n") + RuntimeLabel(file) + ": " + file.path.string() +
                    " (" + file.kind + ")";
        }
    }
    if (text.empty()) {
        text = "Control library: none where the AUX layer looks (" + RuntimeFolders() +
               "); no panel can be reached.";
    }
    return text + "\n" + kExitCodesWhere;
}

std::optional<std::string> PanelUnreachable() {
    const LoadedControlLibrary library;
    const auto report = library.DeviceReport();
    if (!report) {
        return std::nullopt;
    }
    const std::string problem = report->value("problem", "");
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

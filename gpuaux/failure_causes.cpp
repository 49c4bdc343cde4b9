#include "gpuaux/failure_causes.h"

#include <nlohmann/json.hpp>

#include "gpuaux/adl_api.h"
#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"
#include "gpuaux/gpuaux.h"
#include "linuxaux/report_api.h"
#include "platform/module.h"

namespace gpuaux {
namespace {

// In the module that holds the AUX layer, so that the library found is the one the layer loads.
const int kModuleAnchor = 0;

// The control library the layer trusts, loaded for as long as this object lives.
class TrustedControlLibrary {
  public:
    TrustedControlLibrary()
        : module_(platform::LoadTrustedRuntime(kControlLibBaseName, &kModuleAnchor)) {}
    ~TrustedControlLibrary() { platform::UnloadModule(module_); }
    TrustedControlLibrary(const TrustedControlLibrary&) = delete;
    TrustedControlLibrary& operator=(const TrustedControlLibrary&) = delete;

    PfnAuxDeviceReport Report() const {
        return reinterpret_cast<PfnAuxDeviceReport>(
            platform::FindSymbol(module_, kAuxDeviceReportName));
    }

  private:
    platform::ModuleHandle module_;
};

}  // namespace

bool RefusedForWantOfRights(const LayerReport& report) {
    if (report.runtimeCall == nullptr) {
        return false;
    }
    if (report.failedRuntime == RuntimeKind::kAmdDisplayLibrary) {
        return static_cast<std::int32_t>(report.runtimeResult) == kAdlErrNoAdministrator;
    }
    return report.runtimeResult == kCtlInsufficientPermissions;
}

bool ControlLibraryReportsDevices() {
    const TrustedControlLibrary library;
    return library.Report() != nullptr;
}

std::string WantOfRightsAdvice() {
    // On Linux the refusal is the kernel's, where administrator prompts do not exist.
    if (ControlLibraryReportsDevices()) {
        return "the kernel's DP AUX device refuses the transfer for want of rights: run it as root "
               "(sudo)";
    }
    return "the graphics runtime refuses AUX writes without administrator rights: run it from an "
           "administrator prompt";
}

std::string NoPanelReachableCause() {
    const TrustedControlLibrary library;
    const PfnAuxDeviceReport report = library.Report();
    if (report == nullptr) {
        return {};
    }
    // The devices may change between the two calls; the second one's length is what counts.
    std::string text(report(nullptr, 0) + 1, '\0');
    const std::size_t length = report(text.data(), text.size());
    if (length == 0 || length >= text.size()) {
        return {};
    }
    text.resize(length);
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return {};
    }
    const auto problem = parsed.find("problem");
    return problem != parsed.end() && problem->is_string() ? problem->get<std::string>()
                                                           : std::string();
}

std::string OpeningFailureCause(int layerCode) {
    switch (layerCode) {
        case kGpuPanelInUse:
            return "the panel is in use by another program (zelvo, tavik or tconctl); nothing was "
                   "sent to it";
        case kGpuPanelLockFailed:
            return std::string("the panel's lock could not be taken: ") + PanelLockProblem();
        case kGpuNoDevice:
            return "no graphics runtime serves this notebook's GPU: the tools reach panels driven "
                   "by Intel graphics (Intel's control library) or AMD graphics (AMD's display "
                   "library)";
        case kGpuNoOutput:
            return "no single output is the built-in panel (an internal, attached, active "
                   "DisplayPort output; through AMD's display library a connected, mapped eDP "
                   "display); nothing was sent";
        default:
            return {};
    }
}

std::string OpeningFailureCause(const LayerReport& report) {
    if (!report.panelFound && report.outputsSeen > 0) {
        return OpeningFailureCause(kGpuNoOutput);
    }
    return OpeningFailureCause(kGpuNoDevice);
}

}  // namespace gpuaux

/*
 * Turns what the AUX layer knows about a failure into sentences for a person. The texts come from
 * two sources: the layer's state, queried afresh on each call through Report, RuntimeModules and
 * KnownRuntimes, and the code or report the caller passes in. Nothing is cached here, so an answer
 * follows the layer's state at the moment of asking. An empty string means there is no cause to
 * tell.
 */
#include "gpuaux/failure_causes.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "gpuaux/gpuaux.h"

namespace gpuaux {
namespace {

// The device report of the first runtime module that gives one: only the library over the
// kernel's DP AUX devices does.
std::optional<nlohmann::json> DeviceReport() {
    for (const RuntimeModule& module : RuntimeModules()) {
        if (!module.deviceReport) {
            continue;
        }
        // With exceptions turned off, malformed text comes back as a discarded value; such a
        // module is passed over, as is one whose JSON is not an object, and the next is tried.
        nlohmann::json parsed = nlohmann::json::parse(*module.deviceReport, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            return parsed;
        }
    }
    return std::nullopt;
}

// What each runtime takes for the built-in panel, for a person.
std::string PanelRules() {
    std::string rules;
    for (const RuntimeFacts* runtime : KnownRuntimes()) {
        rules += (rules.empty() ? "" : "; ") + std::string(runtime->panelRule);
    }
    return rules;
}

}  // namespace

bool RefusedForWantOfRights(const LayerReport& report) {
    return report.runtimeCall != nullptr && report.rights != RightsRefusal::kNone;
}

// Only the presence of a report counts: one that DeviceReport passes over as malformed still gives
// true here.
bool ControlLibraryReportsDevices() {
    for (const RuntimeModule& module : RuntimeModules()) {
        if (module.deviceReport) {
            return true;
        }
    }
    return false;
}

std::string WantOfRightsAdvice() {
    // On Linux the refusal is the kernel's, where administrator prompts do not exist.
    if (Report().rights == RightsRefusal::kKernelDevice || ControlLibraryReportsDevices()) {
        return "the kernel's DP AUX device refuses the transfer for want of rights: run it as root "
               "(sudo)";
    }
    return "the graphics runtime refuses AUX writes without administrator rights: run it from an "
           "administrator prompt";
}

std::string NoPanelReachableCause() {
    const std::optional<nlohmann::json> report = DeviceReport();
    if (!report) {
        return {};
    }
    const auto problem = report->find("problem");
    // The type check comes before get, which would throw on a value that is not text, such as
    // null.
    return problem != report->end() && problem->is_string() ? problem->get<std::string>()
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
            return "no single output is the built-in panel (" + PanelRules() +
                   "); nothing was sent";
        default:
            return {};
    }
}

std::string OpeningFailureCause(const LayerReport& report) {
    // With three outputs listed and no panel found, the cause is kGpuNoOutput; with none listed,
    // it is kGpuNoDevice.
    if (!report.panelFound && report.outputsSeen > 0) {
        return OpeningFailureCause(kGpuNoOutput);
    }
    return OpeningFailureCause(kGpuNoDevice);
}

}  // namespace gpuaux

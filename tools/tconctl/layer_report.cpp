#include "layer_report.h"

#include <cstdio>

#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"

namespace {

const char* TypeName(std::int32_t type) {
    switch (type) {
        case kCtlOutputDisplayPort:
            return "DisplayPort";
        case kCtlOutputHdmi:
            return "HDMI";
        case kCtlOutputDvi:
            return "DVI";
        case kCtlOutputMipi:
            return "MIPI";
        case kCtlOutputCrt:
            return "CRT";
        default:
            return "other";
    }
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

}  // namespace

std::string PanelOutputText(const gpuaux::LayerReport& report) {
    return "adapter " + std::to_string(report.panelAdapter) + ", output " +
           std::to_string(report.panelOutput);
}

std::string OutputsTable(const gpuaux::LayerReport& report) {
    if (report.outputsSeen == 0) {
        return "  the graphics runtime lists no display output at all\n";
    }
    std::string table = "  adapter  output  type         attached  active  internal\n";
    for (std::size_t i = 0; i < report.outputsSeen; ++i) {
        const gpuaux::OutputSeen& seen = report.seen[i];
        char line[96];
        if (!seen.propertiesRead) {
            std::snprintf(line, sizeof line, "  %-7u  %-6u  (the runtime did not describe it)\n",
                          seen.adapter, seen.output);
        } else {
            std::snprintf(line, sizeof line, "  %-7u  %-6u  %-11s  %-8s  %-6s  %s\n", seen.adapter,
                          seen.output, TypeName(seen.type), YesNo(seen.attached),
                          YesNo(seen.active), YesNo(seen.internal));
        }
        table += line;
    }
    return table;
}

std::string PsrText(gpuaux::PsrState state) {
    switch (state) {
        case gpuaux::PsrState::kUnknown:
            return "unknown";
        case gpuaux::PsrState::kNotOffered:
            return "not offered for this panel";
        case gpuaux::PsrState::kOff:
            return "off";
        case gpuaux::PsrState::kSwitchedOff:
            return "off while tconctl runs, on again when it ends";
        case gpuaux::PsrState::kStillOn:
            return "on, and could not be switched off; transfers may fail";
        case gpuaux::PsrState::kUnreadable:
            return "could not be read; transfers may fail if it is on";
        case gpuaux::PsrState::kLeftOff:
            return "off: it could not be switched on again";
    }
    return "unknown";
}

const char* PsrKey(gpuaux::PsrState state) {
    switch (state) {
        case gpuaux::PsrState::kUnknown:
            break;
        case gpuaux::PsrState::kNotOffered:
            return "not_offered";
        case gpuaux::PsrState::kOff:
            return "off";
        case gpuaux::PsrState::kSwitchedOff:
            return "switched_off";
        case gpuaux::PsrState::kStillOn:
            return "still_on";
        case gpuaux::PsrState::kUnreadable:
            return "unreadable";
        case gpuaux::PsrState::kLeftOff:
            return "left_off";
    }
    return "unknown";
}

std::string RuntimeFailureText(const gpuaux::LayerReport& report) {
    if (report.runtimeResult == 0 || report.runtimeCall == nullptr) {
        return {};
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(report.runtimeResult));
    const char* name = gpuaux::CtlResultName(report.runtimeResult);
    return std::string(report.runtimeCall) + " returned " + number + " (" +
           (name != nullptr ? name : "a value the runtime's header does not name") + ")";
}

bool NeedsAdministrator(const gpuaux::LayerReport& report) {
    return report.runtimeResult == gpuaux::kCtlInsufficientPermissions;
}

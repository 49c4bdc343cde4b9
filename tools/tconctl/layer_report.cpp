/*
 * Turns a gpuaux::LayerReport and its enum values into the sentences, tables and JSON keys that
 * tconctl prints. The functions keep no state and work from their arguments alone. Three fields
 * steer the wording: report.runtime picks the terms for the panel and its low-power state, the
 * runtime of each output seen decides which table it goes into, and failedRuntime decides how
 * runtimeResult is decoded. The same number can mean different things in the two libraries, so
 * these must not be mixed up.
 */
#include "layer_report.h"

#include <cstdio>

#include "gpuaux/adl_api.h"
#include "gpuaux/adl_result.h"
#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"

namespace {

// For rows from Intel's library, where OutputSeen::type holds a kCtlOutput value. A value not
// listed here still gets a row, as "other".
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

// The counterpart of TypeName for AMD rows: there the same type field holds a connector value, so
// the two functions are not interchangeable.
const char* ConnectorName(std::int32_t connector) {
    switch (connector) {
        case kAdlDisplayConnectorEdp:
            return "eDP";
        case kAdlDisplayConnectorDisplayPort:
            return "DisplayPort";
        case kAdlDisplayConnectorHdmi:
            return "HDMI";
        default:
            return "other";
    }
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// Asks about the runtime in use, not the one that failed last. With kNone the answer is false, so
// callers then fall back to the Intel wording.
bool ThroughAmd(const gpuaux::LayerReport& report) {
    return report.runtime == gpuaux::RuntimeKind::kAmdDisplayLibrary;
}

// AMD's library describes a display by its connector and whether it is connected and mapped.
std::string AmdDisplaysTable(const gpuaux::LayerReport& report) {
    std::string table =
        "  AMD display library:\n  adapter  display  connector    connected  mapped\n";
    // Rows from another runtime are skipped because ConnectorName would misread their type.
    for (std::size_t i = 0; i < report.outputsSeen; ++i) {
        const gpuaux::OutputSeen& seen = report.seen[i];
        if (seen.runtime != gpuaux::RuntimeKind::kAmdDisplayLibrary) {
            continue;
        }
        char line[96];
        // Even with two ten-digit numbers a row is 54 characters long, so it fits in the buffer. A
        // wider column or a longer connector name has to be counted again, since snprintf would
        // cut off the line break first.
        std::snprintf(line, sizeof line, "  %-7u  %-7u  %-11s  %-9s  %s\n", seen.adapter,
                      seen.output, ConnectorName(seen.type), YesNo(seen.attached),
                      YesNo(seen.active));
        table += line;
    }
    return table;
}

}  // namespace

std::string PanelOutputText(const gpuaux::LayerReport& report) {
    return "adapter " + std::to_string(report.panelAdapter) +
           (ThroughAmd(report) ? ", display " : ", output ") + std::to_string(report.panelOutput);
}

std::string RuntimeText(const gpuaux::LayerReport& report) {
    return gpuaux::RuntimeName(report.runtime);
}

// Scripts compare these strings, so they are kept apart from the readable names in RuntimeText.
// kNone leaves the switch and shares the final return with a value outside the enum.
const char* RuntimeKey(gpuaux::RuntimeKind runtime) {
    switch (runtime) {
        case gpuaux::RuntimeKind::kNone:
            break;
        case gpuaux::RuntimeKind::kIntelControlLibrary:
            return "intel-control-library";
        case gpuaux::RuntimeKind::kAmdDisplayLibrary:
            return "amd-display-library";
    }
    return "none";
}

std::string LowPowerLabel(const gpuaux::LayerReport& report) {
    return ThroughAmd(report) ? "the panel's low-power features" : "Panel Self Refresh";
}

// The same PsrState reads differently per runtime. kNotOffered is harmless in PsrText, but through
// AMD's library it means nothing could be paused, so transfers may fail. kOff has no AMD wording
// and ends as "unknown", where PsrText says "off".
std::string LowPowerText(const gpuaux::LayerReport& report) {
    if (!ThroughAmd(report)) {
        return PsrText(report.psr);
    }
    switch (report.psr) {
        case gpuaux::PsrState::kNotOffered:
            return "the driver offers no firmware-update mode; transfers may fail";
        case gpuaux::PsrState::kSwitchedOff:
            return "paused (firmware-update mode) while tconctl runs, resumed when it ends";
        case gpuaux::PsrState::kStillOn:
            return "could not be paused; transfers may fail";
        case gpuaux::PsrState::kUnreadable:
            return "pause asked for, but the driver never said it was ready; transfers may fail";
        case gpuaux::PsrState::kLeftOff:
            return "paused, and could not be resumed";
        case gpuaux::PsrState::kUnknown:
        case gpuaux::PsrState::kOff:
            break;
    }
    return "unknown";
}

std::string OutputsTable(const gpuaux::LayerReport& report) {
    if (report.outputsSeen == 0) {
        return "  the graphics runtime lists no display output at all\n";
    }
    // The Intel outputs are counted first because the count decides the layout: none gives the AMD
    // table alone, all gives the Intel table alone, and a mixture gives both, one after the other.
    std::size_t intel = 0;
    for (std::size_t i = 0; i < report.outputsSeen; ++i) {
        intel += report.seen[i].runtime == gpuaux::RuntimeKind::kIntelControlLibrary ? 1 : 0;
    }
    if (intel == 0) {
        return AmdDisplaysTable(report);
    }
    std::string table = "  adapter  output  type         attached  active  internal\n";
    for (std::size_t i = 0; i < report.outputsSeen; ++i) {
        const gpuaux::OutputSeen& seen = report.seen[i];
        if (seen.runtime != gpuaux::RuntimeKind::kIntelControlLibrary) {
            continue;
        }
        char line[96];
        // Without properties, the type and the yes/no columns would show values nobody read, so
        // the row keeps only the two numbers that identify the output.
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
    // With 3 outputs of which 2 are Intel's, 2 == 3 is false and the AMD table follows; with 3 of
    // 3 it would be a heading without rows.
    return intel == report.outputsSeen ? table : table + AmdDisplaysTable(report);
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

// Keeps one key per state, so that a script can tell "off" from "switched_off" and "left_off". The
// switch has no default, which lets a compiler warn when a new state is added without a key.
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

namespace {

// Needs a runtimeCall that is not null, which RuntimeFailureText checks before calling. The result
// is read as signed because ADL errors are negative: the bits 0xFFFFFFFF print as -1.
std::string AmdFailureText(const gpuaux::LayerReport& report) {
    const auto result = static_cast<std::int32_t>(report.runtimeResult);
    const char* name = gpuaux::AdlResultName(result);
    std::string text =
        std::string(report.runtimeCall) + " returned " + std::to_string(result) + " (" +
        (name != nullptr ? name : "a value the library's header does not name") + ")";
    // The library can return ADL_OK while the AUX transfer itself failed, so the status is added
    // whenever one was recorded, whatever the result was.
    if (report.auxStatus != gpuaux::kNoAuxStatus) {
        const char* status = gpuaux::AdlAuxStatusName(report.auxStatus);
        text += ", AUX status " + std::to_string(report.auxStatus) + " (" +
                (status != nullptr ? status : "a value the library's header does not name") + ")";
    }
    return text;
}

}  // namespace

// The order of the tests matters. AMD failures are handed over before the test for zero, because
// there a result of 0 can come with a failed AUX status; for the other runtime 0 means there is
// nothing to tell.
std::string RuntimeFailureText(const gpuaux::LayerReport& report) {
    if (report.runtimeCall == nullptr) {
        return {};
    }
    if (report.failedRuntime == gpuaux::RuntimeKind::kAmdDisplayLibrary) {
        return AmdFailureText(report);
    }
    if (report.runtimeResult == 0) {
        return {};
    }
    char number[16];
    // Control library results are printed as eight hexadecimal digits, the form in which its
    // header lists them; with the prefix and the final zero that takes 11 of the 16 bytes.
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(report.runtimeResult));
    const char* name = gpuaux::CtlResultName(report.runtimeResult);
    return std::string(report.runtimeCall) + " returned " + number + " (" +
           (name != nullptr ? name : "a value the runtime's header does not name") + ")";
}

// Each library has its own code for missing rights, so the result is compared only with the code
// of the library that failed.
bool NeedsAdministrator(const gpuaux::LayerReport& report) {
    if (report.failedRuntime == gpuaux::RuntimeKind::kAmdDisplayLibrary) {
        return static_cast<std::int32_t>(report.runtimeResult) == kAdlErrNoAdministrator;
    }
    return report.runtimeResult == gpuaux::kCtlInsufficientPermissions;
}

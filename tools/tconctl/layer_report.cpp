#include "layer_report.h"

#include <cstdio>

namespace {

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// How many runtimes the outputs came from: one runtime's list needs no heading of its own.
bool SeveralRuntimes(const gpuaux::LayerReport& report) {
    for (std::size_t i = 1; i < report.outputsSeen; ++i) {
        if (report.seen[i].runtime != report.seen[0].runtime) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string PanelOutputText(const gpuaux::LayerReport& report) {
    const char* output = report.runtime != nullptr ? report.runtime->outputWord : "output";
    return "adapter " + std::to_string(report.panelAdapter) + ", " + output + " " +
           std::to_string(report.panelOutput);
}

std::string RuntimeText(const gpuaux::LayerReport& report) {
    return gpuaux::RuntimeName(report.runtime);
}

const char* RuntimeKey(const gpuaux::RuntimeFacts* runtime) {
    return runtime != nullptr ? runtime->key : "none";
}

std::string LowPowerLabel(const gpuaux::LayerReport& report) {
    return report.runtime != nullptr ? report.runtime->lowPowerLabel : "Low-power features";
}

std::string LowPowerText(const gpuaux::LayerReport& report) {
    if (report.runtime == nullptr) {
        return "unknown";
    }
    // What a person at the terminal needs to hear: they are paused for as long as tconctl runs.
    if (report.psr == gpuaux::LowPowerState::kSwitchedOff) {
        return std::string(report.runtime->lowPowerPaused) + " while tconctl runs, " +
               report.runtime->lowPowerResumed + " when it ends";
    }
    return report.runtime->lowPowerText(report.psr);
}

bool LowPowerWorthTelling(const gpuaux::LayerReport& report) {
    switch (report.psr) {
        case gpuaux::LowPowerState::kStillOn:
        case gpuaux::LowPowerState::kUnreadable:
            return true;
        case gpuaux::LowPowerState::kNotOffered:
            return report.runtime != nullptr && report.runtime->warnWhenNotOffered;
        default:
            return false;
    }
}

std::string OutputsTable(const gpuaux::LayerReport& report) {
    if (report.outputsSeen == 0) {
        return "  the graphics runtime lists no display output at all\n";
    }
    const bool headings = SeveralRuntimes(report);
    std::string table;
    const gpuaux::RuntimeFacts* heading = nullptr;
    for (std::size_t i = 0; i < report.outputsSeen; ++i) {
        const gpuaux::OutputSeen& seen = report.seen[i];
        if (i == 0 || seen.runtime != heading) {
            heading = seen.runtime;
            if (headings) {
                table += std::string("  ") + gpuaux::RuntimeName(seen.runtime) + ":\n";
            }
            table += "  adapter  output  type         attached  active  internal\n";
        }
        char line[96];
        if (!seen.propertiesRead) {
            std::snprintf(line, sizeof line, "  %-7u  %-6u  (the runtime did not describe it)\n",
                          seen.adapter, seen.output);
        } else {
            std::snprintf(line, sizeof line, "  %-7u  %-6u  %-11s  %-8s  %-6s  %s\n", seen.adapter,
                          seen.output, gpuaux::ConnectorName(seen.connector), YesNo(seen.attached),
                          YesNo(seen.active), YesNo(seen.internal));
        }
        table += line;
    }
    return table;
}

const char* PsrKey(gpuaux::LowPowerState state) {
    switch (state) {
        case gpuaux::LowPowerState::kUnknown:
            break;
        case gpuaux::LowPowerState::kNotOffered:
            return "not_offered";
        case gpuaux::LowPowerState::kOff:
            return "off";
        case gpuaux::LowPowerState::kSwitchedOff:
            return "switched_off";
        case gpuaux::LowPowerState::kStillOn:
            return "still_on";
        case gpuaux::LowPowerState::kUnreadable:
            return "unreadable";
        case gpuaux::LowPowerState::kLeftOff:
            return "left_off";
    }
    return "unknown";
}

std::string RuntimeFailureText(const gpuaux::LayerReport& report) {
    return report.runtimeFailure;
}

bool NeedsAdministrator(const gpuaux::LayerReport& report) {
    return report.rights != gpuaux::RightsRefusal::kNone;
}

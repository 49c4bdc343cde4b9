// The graphics runtimes' modules that this program's AUX layer loads, as the layer finds them, so
// that tconctl can say which ones are there and, from a library over the kernel's DP AUX devices,
// what that library sees. Asked of the layer, which loads them and lets them go at once.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "gpuaux/aux_layer.h"

// The first module that reports devices, with its report parsed; none when no module does.
struct DeviceReporter {
    gpuaux::RuntimeModule module;
    nlohmann::json report;
};
std::optional<DeviceReporter> FindDeviceReporter();

// For --help: "Control library: <path> (...)", one line for each runtime module found, saying
// which kind it is.
std::string DescribeControlLibrary();

// The report's one line on why no panel can be reached, from a library that reports devices and
// sees none that it could use. A program that talks to the panel says this instead of a failed
// opening, which would read as a panel that does not answer.
std::optional<std::string> PanelUnreachable();

// What the panel in use says of the driver's self refresh: {PSR, Panel Replay}, each "on", "off"
// or "?"; none from a library that reports no devices.
std::optional<std::pair<std::string, std::string>> PanelSelfRefresh();

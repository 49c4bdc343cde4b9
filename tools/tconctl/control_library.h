// The graphics runtimes' modules that this program's AUX layer loads, as the layer finds them, so
// that tconctl can say which ones are there and, from a library over the kernel's DP AUX devices,
// what that library sees. Asked of the layer, which loads them and lets them go at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpuaux/aux_layer.h"

// The first module that reports devices, with its report parsed; none when no module does.
struct DeviceReporter {
    gpuaux::RuntimeModule module;
    nlohmann::json report;
};
std::optional<DeviceReporter> FindDeviceReporter();

// The graphics runtimes' files where the AUX layer loads them from (the Windows system folder; on
// Linux the folders beside the program), each with what it is: the graphics driver's runtime,
// the library over the kernel's DP AUX devices, or the simulated panel of a build tree.
struct RuntimeFile {
    std::string label;  // "Control library", "Display library"
    std::string fileName;
    std::filesystem::path path;  // empty when it is not there
    std::string kind;
};
std::vector<RuntimeFile> RuntimeFiles();
// Where they are looked for, for a person: "C:\windows\system32".
std::string RuntimeFolders();

// The last line of every --help.
inline constexpr const char* kExitCodesWhere =
    "Exit codes: see tconctl(1) (man tconctl), or USER-GUIDE.txt beside tconctl.exe on Windows.";

// For --help: "Control library: <path> (...)" for each runtime that is there, saying which kind it
// is, or that none is.
std::string DescribeControlLibrary();

// The report's one line on why no panel can be reached, from a library that reports devices and
// sees none that it could use. A program that talks to the panel says this instead of a failed
// opening, which would read as a panel that does not answer.
std::optional<std::string> PanelUnreachable();

// What the panel in use says of the driver's self refresh: {PSR, Panel Replay}, each "on", "off"
// or "?"; none from a library that reports no devices.
std::optional<std::pair<std::string, std::string>> PanelSelfRefresh();

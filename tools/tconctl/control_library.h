// The control library that this program's AUX layer loads, found the way the layer finds it, so
// that tconctl can say which one it is and, when it is the library over the kernel's DP AUX
// devices, what that library sees.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/module.h"

class LoadedControlLibrary {
  public:
    // Loads it from the one place the layer trusts; IsLoaded() is false when it is not there.
    LoadedControlLibrary();
    ~LoadedControlLibrary();
    LoadedControlLibrary(const LoadedControlLibrary&) = delete;
    LoadedControlLibrary& operator=(const LoadedControlLibrary&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }
    const std::filesystem::path& Path() const { return path_; }
    bool ReportsDevices() const;
    // The library's device report (linuxaux/report_api.h); none from a library without one.
    std::optional<nlohmann::json> DeviceReport() const;
    // The kernel's word for the last transfer it refused ("EIO (Input/output error)"); none
    // from a library that has no kernel below it, or when no transfer was refused.
    std::optional<std::string> LastKernelError() const;

  private:
    platform::ModuleHandle module_ = nullptr;
    std::filesystem::path path_;
};

// The graphics runtimes' files where the AUX layer loads them from (the Windows system folder; on
// Linux the folders beside the program), each with what it is: the graphics driver's runtime,
// the library over the kernel's DP AUX devices, or the simulated panel of a build tree.
struct RuntimeFile {
    std::string runtime;  // "Intel control library", "AMD display library"
    std::string fileName;
    std::filesystem::path path;  // empty when it is not there
    std::string kind;
};
std::vector<RuntimeFile> RuntimeFiles();
// "Control library" for Intel's, as the programs have always named it; the runtime's name else.
std::string RuntimeLabel(const RuntimeFile& file);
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

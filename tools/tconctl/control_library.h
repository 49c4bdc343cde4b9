// The control library that this program's AUX layer loads, found the way the layer finds it, so
// that tconctl can say which one it is and, when it is the library over the kernel's DP AUX
// devices, what that library sees.
#pragma once

#include <filesystem>
#include <optional>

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

// For --help: "Control library: <path> (...)", saying which kind it is.
std::string DescribeControlLibrary();

// The report's one line on why no panel can be reached, from a library that reports devices and
// sees none that it could use. A program that talks to the panel says this instead of a failed
// opening, which would read as a panel that does not answer.
std::optional<std::string> PanelUnreachable();

// What the panel in use says of the driver's self refresh: {PSR, Panel Replay}, each "on", "off"
// or "?"; none from a library that reports no devices.
std::optional<std::pair<std::string, std::string>> PanelSelfRefresh();

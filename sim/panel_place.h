// What both simulated libraries say of the one panel they serve, from where its panel file is:
// the lock that keeps a second program off it and the folder for what outlives a run. Each
// library asks here, so the two always give the same answer for the same panel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tcon_sim {

inline constexpr const char* kPanelFileVariable = "TCON_SIM_PANEL";

// The panel file to power on from; empty for the built-in panel.
using PanelLocator = std::function<std::optional<std::filesystem::path>()>;
std::optional<std::filesystem::path> PanelFileFromEnvironment();

// The name of the lock that keeps a second program off this panel, derived from the flash file's
// identity: the same flash always gives the same name, whatever path leads to it. Returns the
// length, writing the name and a NUL when `capacity` has room; 0 for the built-in panel, which
// lives in one process alone.
std::uint32_t PanelLockName(const PanelLocator& locator, char* buffer,
                            std::uint32_t capacity) noexcept;
// The folder "tcon-state" beside the panel file, so that programs on different panel files
// (tests side by side) never share what they keep between runs; 0 without a panel file.
std::uint32_t PanelStateFolder(const PanelLocator& locator, char* buffer,
                               std::uint32_t capacity) noexcept;

// The two entry points of ours, not a runtime's, that each simulated library exports beside the
// runtime's, from its Library(): each panel file is a panel of its own, so programs on different
// panel files do not wait for each other, as tests running side by side need.
#define SIM_PANEL_PLACE_EXPORTS(EXPORT, APICALL)                                          \
    EXPORT std::uint32_t APICALL panelLockName(char* buffer, std::uint32_t capacity) {    \
        return Library().PanelLockName(buffer, capacity);                                 \
    }                                                                                     \
    EXPORT std::uint32_t APICALL panelStateFolder(char* buffer, std::uint32_t capacity) { \
        return Library().PanelStateFolder(buffer, capacity);                              \
    }

// One line on standard error, for what a caller's result value cannot say.
void ReportProblem(const std::string& what);

}  // namespace tcon_sim

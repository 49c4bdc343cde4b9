// What the framework sets up for a program before its window runs, where the platform has it.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kWin95ControlClasses = 0xFF;

// Registers the system's common window classes (the progress bar among them) for the dialogs.
bool InitCommonControls(std::uint32_t classes);

// COM for the calling thread, where the platform has it; false when it could not be started.
bool StartCom();
void EndCom();

// Asks the system to start the program again with the same arguments if it ends abnormally or is
// shut down for an update; nothing where the platform has no such service.
void RegisterForRestart();

}  // namespace platform

// The handler that the system calls for a console event, for a test to call as the system would:
// Wine cannot close a console under a running program.
#pragma once

#include <windows.h>

namespace platform::detail {

BOOL WINAPI OnConsoleEvent(DWORD event);

// The session ends whatever a window answered (a forced shut-down, or a person's "shut down
// anyway"): the system ends the process once the window's handler returns, as after a console's
// close. Called on the window's own thread; returns at once.
void OnSessionEnding();

}  // namespace platform::detail

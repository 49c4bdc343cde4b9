// The handler that the system calls for a console event, for a test to call as the system would:
// Wine cannot close a console under a running program.
#pragma once

#include <windows.h>

namespace platform::detail {

BOOL WINAPI OnConsoleEvent(DWORD event);

}  // namespace platform::detail

// A Windows error code as a person reads it, for the error texts of the Win32 side.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The system's message for `error` without its line end, or "error <n>" when it has none.
std::string SystemErrorText(DWORD error);

}  // namespace platform

// The debugger's output channel, where the platform has one.
#pragma once

#include <string>

namespace platform {

void DebugOutput(const std::wstring& line);

}  // namespace platform

#include <windows.h>
// shellapi.h needs the types that windows.h declares first.
#include <shellapi.h>

#include "platform/command_line.h"

namespace platform {

// Windows keeps the command line itself; the argument vector of main is not needed.
void SetProcessArguments(int, char**) {}

std::wstring ProcessCommandLine() {
    return GetCommandLineW();
}

std::optional<std::vector<std::wstring>> CommandLineArguments() {
    int count = 0;
    LPWSTR* vector = CommandLineToArgvW(GetCommandLineW(), &count);
    if (vector == nullptr) {
        return std::nullopt;
    }
    std::vector<std::wstring> arguments(vector, vector + count);
    LocalFree(vector);
    return arguments;
}

}  // namespace platform

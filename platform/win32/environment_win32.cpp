#include <windows.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/text.h"

namespace platform {

std::optional<std::string> GetEnv(const std::string& name) {
    const std::wstring wideName = FromNarrow(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(length);
    return ToNarrow(value).value_or(std::string());
}

// Through the C runtime, which updates both its own copy (what getenv reads, also in the DLLs
// that share the runtime) and the process environment that child processes inherit.
void SetEnv(const std::string& name, const std::string& value) {
    _wputenv_s(FromNarrow(name).c_str(), FromNarrow(value).c_str());
}

void UnsetEnv(const std::string& name) {
    _wputenv_s(FromNarrow(name).c_str(), L"");
}

}  // namespace platform

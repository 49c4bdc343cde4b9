/*
 * Reads, sets and removes the process's environment variables, telling an unset variable (nullopt)
 * apart from one set to an empty string.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace platform {

std::optional<std::string> GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void SetEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}

}  // namespace platform

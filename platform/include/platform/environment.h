// Process environment variables.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> GetEnv(const std::string& name);
// The environment belongs to the whole process, so a change shows in other threads too.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

}  // namespace platform

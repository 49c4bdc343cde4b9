// Process environment variables.
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> GetEnvironmentVariable(const std::string& name);
void SetEnvironmentVariable(const std::string& name, const std::string& value);
void UnsetEnvironmentVariable(const std::string& name);

}  // namespace platform

// The platform's own sleep, as short as asked where the platform allows it.
#pragma once

#include <cstdint>

namespace platform {

void SystemSleep(std::uint32_t milliseconds);

}  // namespace platform

// Test names for parameterised cases, from the values that tell the cases apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tcon_sim::testing {

inline std::string Hex(std::uint32_t value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace tcon_sim::testing

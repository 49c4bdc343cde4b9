// What the helper process does to the panel, shared with the test that checks the result.
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace tcon_sim::testing {

inline constexpr std::uint8_t kScenarioStatus1 = 0x00;
inline constexpr std::uint8_t kScenarioStatus2 = 0x02;
inline constexpr std::uint32_t kScenarioSector = 0x3000;
// Sixteen bytes from here wrap to the start of the page.
inline constexpr std::uint32_t kScenarioProgramAddress = 0x30F8;

inline std::vector<std::uint8_t> ScenarioBytes() {
    std::vector<std::uint8_t> bytes(16);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0x40});
    return bytes;
}

}  // namespace tcon_sim::testing

// Where in a pass a power cut is worth trying, chosen from the AUX trace of a clean pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace power_cut {

struct CutPoint {
    std::uint32_t call = 0;  // 1-based AUX call of the pass that never happens
    std::string why;
};

// Every call where the flash or its protection changes state matters: the first call, the first
// command of each run of erases or programs, its last command both before and after it took
// effect, the end of each read-back, each status register write before and after it (protection
// lifted or restored), and the last call. The rest of the pass is covered by a sample drawn from
// `seed`, topping the plan up to `total` points; a fixed seed keeps every run of the suite
// cutting at the same calls. Sorted by call, no call twice.
std::vector<CutPoint> PlanCuts(const std::vector<std::string>& trace, std::uint32_t seed,
                               std::size_t total);

}  // namespace power_cut

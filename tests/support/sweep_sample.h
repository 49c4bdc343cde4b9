// How much of a sweep one run tries. The native and sanitizer runs sweep in full: they are the
// proof of the logic. A run that only has to show that another build behaves the same (the
// Windows build under Wine, where every pass costs several times as much) sets the environment
// variable PANEL_SWEEP_PERCENT to the share of each sweep's cases to try, and gets a sample of the
// full list drawn from a fixed seed, so every such run tries the same cases.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace test_support {

// The share in percent that PANEL_SWEEP_PERCENT sets, or none when it is unset, or not a whole
// number from 1 to 99 (a mistyped share must not quietly shrink a sweep to nothing).
std::optional<std::size_t> SweepPercent();

// The cases of a sweep as this run tries them: all of them without a share; otherwise that share
// of them, at least one, drawn with `seed` and kept in their order.
template <class Case>
std::vector<Case> SampleOfSweep(const std::vector<Case>& cases, std::uint32_t seed) {
    const auto percent = SweepPercent();
    if (!percent || cases.empty()) {
        return cases;
    }
    const std::size_t count = std::max<std::size_t>(1, (cases.size() * *percent + 99) / 100);
    std::vector<Case> sample;
    std::mt19937 random(seed);
    std::sample(cases.begin(), cases.end(), std::back_inserter(sample), count, random);
    return sample;
}

// The cases that part `index` (from 0) of `parts` tries: every parts-th case, so that each part
// spans the whole pass and the parts, run side by side, take about as long as each other.
template <class Case>
std::vector<Case> PartOfSweep(const std::vector<Case>& cases, int index, int parts) {
    std::vector<Case> part;
    for (std::size_t i = static_cast<std::size_t>(index); i < cases.size();
         i += static_cast<std::size_t>(parts)) {
        part.push_back(cases[i]);
    }
    return part;
}

// A test's name for part `index` of `parts` of a sweep, as "Name_Part2of3".
inline std::string PartName(const std::string& sweep, int index, int parts) {
    return sweep + "_Part" + std::to_string(index + 1) + "of" + std::to_string(parts);
}

}  // namespace test_support

/*
 * Reads the sweep share from the environment and takes anything but a whole number from 1 to 99 as
 * no share.
 */
#include "sweep_sample.h"

#include <charconv>
#include <string>

#include "platform/environment.h"

namespace test_support {

std::optional<std::size_t> SweepPercent() {
    const auto text = platform::GetEnv("PANEL_SWEEP_PERCENT");
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::size_t percent = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), percent);
    // from_chars stops at the first non-digit, so "50%" yields 50 but is refused because `end`
    // falls short.
    if (error != std::errc{} || end != text->data() + text->size() || percent == 0 ||
        percent >= 100) {
        return std::nullopt;
    }
    return percent;
}

}  // namespace test_support

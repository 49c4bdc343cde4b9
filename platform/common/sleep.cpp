/*
 * Sends each sleep to a replacement function if one is set, else to the system.
 */
#include "platform/sleep.h"

#include <utility>

namespace platform {
namespace {

SleepFunction& Replacement() {
    static SleepFunction replacement;
    return replacement;
}

}  // namespace

void SleepMilliseconds(std::uint32_t milliseconds) {
    if (const auto& replacement = Replacement()) {
        replacement(milliseconds);
        return;
    }
    SystemSleep(milliseconds);
}

// Returns the previous function, so a test can put it back; an empty one restores SystemSleep.
SleepFunction ReplaceSleepForTesting(SleepFunction replacement) {
    return std::exchange(Replacement(), std::move(replacement));
}

}  // namespace platform

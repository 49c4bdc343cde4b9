#include "platform/sleep.h"

#include <chrono>
#include <thread>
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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SleepFunction ReplaceSleepForTesting(SleepFunction replacement) {
    return std::exchange(Replacement(), std::move(replacement));
}

}  // namespace platform

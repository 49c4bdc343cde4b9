// Sleeping the calling thread. Every pause of the flash procedures goes through here, so that a
// test can record the pauses it asks for instead of waiting them out.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

void SleepMilliseconds(std::uint32_t milliseconds);

// The platform's own sleep, as short as asked where the platform allows it, whatever
// replacement is in force: for a replacement that records the pauses and still waits them.
void SystemSleep(std::uint32_t milliseconds);

// Replaces the sleep for the whole process; an empty function restores the real one. Returns the
// replacement that was in force.
using SleepFunction = std::function<void(std::uint32_t milliseconds)>;
SleepFunction ReplaceSleepForTesting(SleepFunction replacement);

}  // namespace platform

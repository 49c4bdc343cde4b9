// Linux lets a sleep end up to the thread's timer slack (50 us by default) late; on the 2 ms
// pauses of the flash procedures that alone is several percent of a pass. The slack is lowered
// once per thread, and the pause waits for an absolute deadline so that a wake-up by a signal does
// not start it over.
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

#include "platform/sleep.h"

namespace platform {

void SystemSleep(std::uint32_t milliseconds) {
    thread_local const bool slackLowered = prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    (void)slackLowered;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace platform

// The console's events as the system delivers them: each on a thread of its own, while the
// program may be in the middle of a pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "platform/stop_request.h"
#include "platform/win32/console_event.h"

namespace {

BOOL Deliver(DWORD event) {
    return std::async(std::launch::async,
                      [event] { return platform::detail::OnConsoleEvent(event); })
        .get();
}

// Ctrl-C first: the forced kinds cannot be taken back within one process.
TEST(ConsoleEventTest, ARequestWaitsForThePassAndAClosedConsoleForItsSafeEnd) {
    // Nothing under way: the system's default handler ends the program.
    EXPECT_FALSE(Deliver(CTRL_C_EVENT));
    EXPECT_FALSE(Deliver(CTRL_CLOSE_EVENT));
    EXPECT_FALSE(platform::StopRequested());

    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        SCOPED_TRACE(event);
        const platform::StopRequestsHeld held;
        EXPECT_TRUE(Deliver(event));  // taken: the program goes on
        EXPECT_TRUE(platform::StopRequested());
        EXPECT_FALSE(platform::StopIsForced());
        platform::TakeStopRequest();
    }

    // The system ends the process as soon as the handler returns: it must return only once the
    // pass has put the panel in a safe state and let go of it.
    std::optional<platform::StopRequestsHeld> held;
    held.emplace();
    std::atomic<bool> returned{false};
    auto handler = std::async(std::launch::async, [&] {
        const BOOL result = platform::detail::OnConsoleEvent(CTRL_CLOSE_EVENT);
        returned = true;
        return result;
    });
    while (!platform::StopIsForced()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(platform::StopRequested());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);  // the pass still holds the panel
    held.reset();
    EXPECT_TRUE(handler.get());
}

}  // namespace

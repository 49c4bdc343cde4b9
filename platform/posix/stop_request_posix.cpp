// The handler may only touch lock-free atomics and make async-signal-safe calls (write, signal,
// raise). It runs with every stop signal blocked, so two requests never race in it.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "../common/stop_request_state.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

using namespace stop_state;

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (held.load() > 0) {
        requested.store(true);
        const char* text = notice.load();
        if (text != nullptr && !noticeWritten.exchange(true)) {
            // A closed terminal makes this fail; the request counts all the same.
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, text, std::strlen(text));
        }
        errno = savedErrno;
        return;
    }
    // Nothing is under way: end as the signal's default would have, so that a shell or a service
    // manager sees the signal that ended us. The signal is blocked here and arrives on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = savedErrno;
}

}  // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    // Restarted calls: a request must not turn a read or a write of a pass into a failure.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

bool StopIsForced() {
    return false;
}

}  // namespace platform

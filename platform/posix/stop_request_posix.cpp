// The handler may only touch lock-free atomics and make async-signal-safe calls (write, signal,
// raise). It runs with every stop signal blocked, so two requests never race in it.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/stop_request.h"

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

std::atomic<int> g_held{0};
std::atomic<bool> g_requested{false};
std::atomic<bool> g_noticeWritten{false};
std::atomic<const char*> g_notice{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free);

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (g_held.load() > 0) {
        g_requested.store(true);
        const char* notice = g_notice.load();
        if (notice != nullptr && !g_noticeWritten.exchange(true)) {
            // A closed terminal makes this fail; the request counts all the same.
            [[maybe_unused]] const ssize_t written =
                ::write(STDERR_FILENO, notice, std::strlen(notice));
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

StopRequestsHeld::StopRequestsHeld(const char* notice) {
    if (g_held.fetch_add(1) == 0) {
        g_notice.store(notice);
        g_noticeWritten.store(false);
    }
}

StopRequestsHeld::~StopRequestsHeld() {
    if (g_held.fetch_sub(1) == 1) {
        g_notice.store(nullptr);
    }
}

bool StopRequested() {
    return g_requested.load();
}

void TakeStopRequest() {
    g_requested.store(false);
}

bool StopIsForced() {
    return false;
}

}  // namespace platform

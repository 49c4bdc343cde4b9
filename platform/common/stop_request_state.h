// What a held pass and the platform's request handler (a signal handler, a console event
// thread) share. Lock-free atomics only, since a signal handler reads and writes them.
#pragma once

#include <atomic>

namespace platform::stop_state {

extern std::atomic<int> held;            // StopRequestsHeld scopes now alive
extern std::atomic<bool> requested;      // a request came while held
extern std::atomic<bool> noticeWritten;  // the notice is said once a run
extern std::atomic<const char*> notice;  // what to say at the first request, or null

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<const char*>::is_always_lock_free);

}  // namespace platform::stop_state

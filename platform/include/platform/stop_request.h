// Requests to stop that a person or the system sends a running program: Ctrl-C, Ctrl-\, a closed
// terminal, a service manager's stop (SIGINT, SIGQUIT, SIGHUP, SIGTERM), and on Windows a
// console's Ctrl-C, Ctrl-Break, close, log-off and shut-down.
//
// Outside a StopRequestsHeld scope such a request ends the process as it would have without us.
// Inside one it is remembered instead: a pass over the panel, once started, is never cut off in
// the middle, where the flash would be left half written with its protection lifted.
#pragma once

namespace platform {

// Starts catching the requests (PrepareProcess does this). A request that the process was started
// to ignore (nohup, a background job of a script) stays ignored.
void CatchStopRequests();

class StopRequestsHeld {
  public:
    // `notice`, when not null, is written to standard error once, when the first request comes
    // while the scope lasts; it must outlive the scope.
    explicit StopRequestsHeld(const char* notice = nullptr);
    ~StopRequestsHeld();
    StopRequestsHeld(const StopRequestsHeld&) = delete;
    StopRequestsHeld& operator=(const StopRequestsHeld&) = delete;
};

// Whether a request came while one was held, and not yet taken.
bool StopRequested();
// Takes the request: the next one is new.
void TakeStopRequest();

// Whether the system ends the process shortly whatever it does (a Windows console closed, the
// user logging off, the machine shutting down): the pass cannot finish then and must instead put
// the panel in a safe state at once. Never on POSIX, where every request can wait.
bool StopIsForced();

}  // namespace platform

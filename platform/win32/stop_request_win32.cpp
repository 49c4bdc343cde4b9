// Console events arrive on a thread of their own that the system starts for each. For a close,
// log-off or shut-down the system ends the process once the handler returns (or a few seconds
// after the event at the latest), so the handler returns only when the panel has been let go.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "../common/stop_request_state.h"
#include "console_event.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

using namespace stop_state;

std::atomic<bool> g_forced{false};

// Longer than any system waits before it ends the process (20 s for a shut-down on old Windows);
// only a handler called where nothing ends us would otherwise wait for good.
constexpr DWORD kLongestWaitMs = 30000;

void WriteNotice() {
    const char* text = notice.load();
    if (text != nullptr && !noticeWritten.exchange(true)) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
                  &written, nullptr);
    }
}

}  // namespace

BOOL WINAPI detail::OnConsoleEvent(DWORD event) {
    if (held.load() == 0) {
        return FALSE;  // the system's default: the process ends
    }
    const bool forced =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (forced) {
        g_forced.store(true);
    }
    requested.store(true);
    WriteNotice();
    if (forced) {
        for (DWORD waited = 0; held.load() > 0 && waited < kLongestWaitMs; waited += 10) {
            Sleep(10);
        }
    }
    return TRUE;
}

void detail::OnSessionEnding() {
    if (held.load() == 0) {
        return;
    }
    g_forced.store(true);
    requested.store(true);
    WriteNotice();
}

void CatchStopRequests() {
    SetConsoleCtrlHandler(&detail::OnConsoleEvent, TRUE);
}

bool StopIsForced() {
    return g_forced.load();
}

}  // namespace platform

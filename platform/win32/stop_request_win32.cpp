// Console events arrive on a thread of their own that the system starts for each. For a close,
// log-off or shut-down the system ends the process once the handler returns (or a few seconds
// after the event at the latest), so the handler returns only when the panel has been let go.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "console_event.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

std::atomic<int> g_held{0};
std::atomic<bool> g_requested{false};
std::atomic<bool> g_forced{false};
std::atomic<bool> g_noticeWritten{false};
std::atomic<const char*> g_notice{nullptr};

// Longer than any system waits before it ends the process (20 s for a shut-down on old Windows);
// only a handler called where nothing ends us would otherwise wait for good.
constexpr DWORD kLongestWaitMs = 30000;

void WriteNotice() {
    const char* notice = g_notice.load();
    if (notice != nullptr && !g_noticeWritten.exchange(true)) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, static_cast<DWORD>(std::strlen(notice)),
                  &written, nullptr);
    }
}

}  // namespace

BOOL WINAPI detail::OnConsoleEvent(DWORD event) {
    if (g_held.load() == 0) {
        return FALSE;  // the system's default: the process ends
    }
    const bool forced =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (forced) {
        g_forced.store(true);
    }
    g_requested.store(true);
    WriteNotice();
    if (forced) {
        for (DWORD waited = 0; g_held.load() > 0 && waited < kLongestWaitMs; waited += 10) {
            Sleep(10);
        }
    }
    return TRUE;
}

void CatchStopRequests() {
    SetConsoleCtrlHandler(&detail::OnConsoleEvent, TRUE);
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
    return g_forced.load();
}

}  // namespace platform

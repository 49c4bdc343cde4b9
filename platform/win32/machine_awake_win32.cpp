// The execution state belongs to the thread that sets it, and a shut-down block to the thread
// that made its window: both are set and cleared on the pass's thread. That thread pumps no
// messages while the pass runs (the task blocks it), so a hidden window on a thread of its own
// answers the shut-down's query at once, "not yet", and carries the same reason; the system lists
// it in place of a program that does not respond.
#include <windows.h>

#include <string>
#include <thread>

#include "../common/native_window.h"
#include "console_event.h"
#include "platform/machine_awake.h"
#include "platform/text.h"
#include "system_error_text.h"

namespace platform {
namespace {

constexpr const wchar_t* kWindowClass = L"PanelFirmwarePassUnderWay";
// Longer than any system waits after its end-of-session message before it ends the process.
constexpr DWORD kLongestSessionEndWaitMs = 30000;

// The hidden window's state, reached from its procedure through the window's user data.
struct Guard {
    std::wstring why;
    HANDLE passEnded = nullptr;  // set when the pass lets go
};

LRESULT CALLBACK GuardProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* guard = reinterpret_cast<Guard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_QUERYENDSESSION:
            return FALSE;  // not yet: the flash is being written
        case WM_ENDSESSION:
            // The session ends all the same: the pass is told to stop at its next safe point,
            // and the process lives until it has, as far as the system lets it.
            if (wParam != FALSE && guard != nullptr) {
                detail::OnSessionEnding();
                WaitForSingleObject(guard->passEnded, kLongestSessionEndWaitMs);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

struct MachineKeptAwake::Held {
    Guard guard;
    HWND programWindow = nullptr;
    bool executionStateSet = false;
    HWND guardWindow = nullptr;
    HANDLE guardReady = nullptr;
    std::string guardProblem;
    std::thread guardThread;

    // The hidden window's thread: made, told the reason, and pumped until the pass lets go.
    void RunGuard() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &GuardProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);  // fails harmlessly when a pass before us registered it
        // Top-level and never shown: a message-only window would not be asked.
        HWND window = CreateWindowExW(0, kWindowClass, guard.why.c_str(), WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, windowClass.hInstance, nullptr);
        if (window == nullptr) {
            guardProblem = "no window to hold a shut-down off: " + SystemErrorText(GetLastError());
            SetEvent(guardReady);
            return;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&guard));
        if (!ShutdownBlockReasonCreate(window, guard.why.c_str())) {
            guardProblem = "the shut-down's reason not set: " + SystemErrorText(GetLastError());
        }
        guardWindow = window;
        SetEvent(guardReady);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

MachineKeptAwake::MachineKeptAwake(const std::string&, const std::string& why, CWnd* window)
    : held_(std::make_unique<Held>()) {
    Held& held = *held_;
    held.guard.why = FromNarrow(why);
    std::string problems;
    const auto add = [&problems](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    held.executionStateSet =
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED) != 0;
    if (!held.executionStateSet) {
        add("sleep and a blanked display not held off: " + SystemErrorText(GetLastError()));
    }
    if (window != nullptr) {
        held.programWindow = static_cast<HWND>(detail::NativeWindowOf(*window));
        if (held.programWindow != nullptr &&
            !ShutdownBlockReasonCreate(held.programWindow, held.guard.why.c_str())) {
            add("the shut-down's reason not set on the window: " + SystemErrorText(GetLastError()));
            held.programWindow = nullptr;
        }
    }
    held.guard.passEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    held.guardReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (held.guard.passEnded == nullptr || held.guardReady == nullptr) {
        add("shut-down not held off: " + SystemErrorText(GetLastError()));
    } else {
        held.guardThread = std::thread([&held] { held.RunGuard(); });
        WaitForSingleObject(held.guardReady, INFINITE);
        if (!held.guardProblem.empty()) {
            add(held.guardProblem);
        }
    }
    problems_ = problems;
}

MachineKeptAwake::~MachineKeptAwake() {
    Held& held = *held_;
    if (held.executionStateSet) {
        SetThreadExecutionState(ES_CONTINUOUS);
    }
    if (held.programWindow != nullptr) {
        ShutdownBlockReasonDestroy(held.programWindow);
    }
    if (held.guard.passEnded != nullptr) {
        SetEvent(held.guard.passEnded);
    }
    if (held.guardWindow != nullptr) {
        // Its reason goes with the window.
        PostMessageW(held.guardWindow, WM_CLOSE, 0, 0);
    }
    if (held.guardThread.joinable()) {
        held.guardThread.join();
    }
    for (HANDLE event : {held.guard.passEnded, held.guardReady}) {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
}

}  // namespace platform

// The Windows side of the hold with the system's own windows: while it lasts, a hidden top-level
// window of the process (a message-only one would not be asked) answers a shut-down's query "not
// yet"; once it is let go, the window is gone and nothing holds the shut-down off.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/machine_awake.h"

namespace {

constexpr const wchar_t* kGuardClass = L"PanelFirmwarePassUnderWay";

// This process's own: the tests run side by side on one desktop, and another program's pass
// holds a window of the same class.
HWND GuardWindow() {
    for (HWND window = FindWindowExW(nullptr, nullptr, kGuardClass, nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, kGuardClass, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) {
            return window;
        }
    }
    return nullptr;
}

TEST(MachineKeptAwakeWin32Test, AHiddenWindowSaysNotYetWhileThePassRuns) {
    ASSERT_EQ(GuardWindow(), nullptr);
    {
        const platform::MachineKeptAwake held("machine_hold_tests", "Updating the panel", nullptr);
        const HWND guard = GuardWindow();
        ASSERT_NE(guard, nullptr);
        EXPECT_FALSE(IsWindowVisible(guard));
        EXPECT_EQ(GetAncestor(guard, GA_PARENT), GetDesktopWindow());
        DWORD_PTR answer = 1;
        ASSERT_NE(SendMessageTimeoutW(guard, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer),
                  0);
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(FALSE));
        // The end of a session that was given up changes nothing: the window stays and says so
        // again.
        ASSERT_NE(SendMessageTimeoutW(guard, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 5000, &answer),
                  0);
        EXPECT_EQ(GuardWindow(), guard);
    }
    EXPECT_EQ(GuardWindow(), nullptr);
}

}  // namespace

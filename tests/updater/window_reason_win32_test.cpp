// The windows of zelvo and tavik on the desktop: a failed run says why in the window's status line,
// read back from the window itself while it is up.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "built_program.h"
#include "zelvo_run.h"

namespace {

struct Search {
    DWORD process;
    HWND window;
};

BOOL CALLBACK TakeVisibleWindowOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

struct Seen {
    std::wstring status;  // the last text of the status control that held `expected`, or the last
    DWORD exitCode = 0;
};

// Starts `program`, reads the text of control `statusId` of its window until it holds `expected`
// (10 s at most), closes the window when asked to, and waits for the program's end.
Seen RunAndReadStatus(const std::filesystem::path& program, const std::wstring& arguments,
                      int statusId, const std::wstring& expected, bool close) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    Seen seen;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        seen.status = L"(not started)";
        return seen;
    }
    HWND window = nullptr;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        Search search{started.dwProcessId, nullptr};
        EnumWindows(&TakeVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
        if (search.window != nullptr) {
            window = search.window;
            wchar_t text[512] = {};
            GetDlgItemTextW(window, statusId, text, static_cast<int>(std::size(text)));
            seen.status = text;
            if (seen.status.find(expected) != std::wstring::npos) {
                break;
            }
        }
        if (WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (close && window != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    WaitForSingleObject(started.hProcess, 30000);
    GetExitCodeProcess(started.hProcess, &seen.exitCode);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return seen;
}

TEST_F(ZelvoRunTest, AFailedPassSaysWhyInTheWindowOnTheDesktop) {
    struct Case {
        const char* name;
        std::wstring arguments;
        nlohmann::json panelKeys;
        DWORD exitCode;
        std::wstring shown;
    };
    const std::vector<Case> cases = {
        {"an image that is not there",
         L"/f nothere.vec",
         {},
         2,
         L"Failed (exit code 2): cannot open nothere.vec"},
        {"no runtime answers",
         L"/version",
         {{"fail_init", "init"}},
         5,
         L"Failed (exit code 5): no graphics runtime serves this notebook's GPU"},
        {"no arguments",
         L"",
         {},
         1,
         L"Failed (exit code 1): the command line is not one zelvo takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel(c.panelKeys);
        const Seen seen = RunAndReadStatus(ZelvoProgram(), c.arguments, 1001, c.shown, false);
        EXPECT_NE(seen.status.find(c.shown), std::wstring::npos)
            << testing::PrintToString(seen.status);
        EXPECT_EQ(seen.exitCode, c.exitCode);
    }
}

TEST_F(ZelvoRunTest, TaviksFailedStartSaysWhyAndHowToCloseItsWindow) {
    UsePanel({{"rework_ack_attempt", 0}, {"rework_mode", false}});
    const std::wstring shown =
        L"the TCON did not acknowledge rework mode; nothing was done. Esc closes this window";
    const Seen seen = RunAndReadStatus(testsupport::BuiltProgram("tavik"), L"", 1051, shown, true);
    EXPECT_NE(seen.status.find(shown), std::wstring::npos) << testing::PrintToString(seen.status);
    EXPECT_EQ(seen.exitCode, 2u);
}

}  // namespace

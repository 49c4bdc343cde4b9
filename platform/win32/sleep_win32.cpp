// Sleep rounds up to the system timer's tick, 15.6 ms unless a program asked for a finer one;
// the flash procedures' 2 ms and 5 ms pauses would take three to eight times as long. A
// high-resolution waitable timer waits as long as asked; where the system has none, the timer
// resolution is raised for the length of each pause.
// windows.h stays in a block of its own, first: the other system headers need its declarations.
#include <windows.h>

#include <timeapi.h>

#include <mutex>

#include "platform/sleep.h"

namespace platform {
namespace {

// Not in every SDK's headers; the value is the system's.
constexpr DWORD kHighResolutionTimer = 0x00000002;

// Windows 11 may ignore a raised timer resolution for a process whose window is hidden or
// minimised unless the process opts out. Older systems lack the call or the class; then there is
// nothing to opt out of.
void KeepTimerResolutionWhenHidden() {
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    struct PowerThrottlingState {
        ULONG version;
        ULONG controlMask;
        ULONG stateMask;
    };
    constexpr int kProcessPowerThrottling = 4;
    constexpr ULONG kIgnoreTimerResolution = 0x4;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set = kernel != nullptr ? reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "SetProcessInformation")))
                                 : nullptr;
    if (set != nullptr) {
        PowerThrottlingState state{1, kIgnoreTimerResolution, 0};
        set(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state);
    }
}

class PreciseTimer {
  public:
    PreciseTimer()
        : timer_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)) {
    }
    ~PreciseTimer() {
        if (timer_ != nullptr) {
            CloseHandle(timer_);
        }
    }
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;

    // False when there is no such timer here.
    bool Wait(std::uint32_t milliseconds) {
        if (timer_ == nullptr) {
            return false;
        }
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, 100 ns units
        if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            return false;
        }
        return WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0;
    }

  private:
    HANDLE timer_;
};

}  // namespace

void SystemSleep(std::uint32_t milliseconds) {
    static std::once_flag opted;
    std::call_once(opted, &KeepTimerResolutionWhenHidden);
    if (milliseconds == 0) {
        Sleep(0);
        return;
    }
    thread_local PreciseTimer timer;
    if (timer.Wait(milliseconds)) {
        return;
    }
    timeBeginPeriod(1);
    Sleep(milliseconds);
    timeEndPeriod(1);
}

}  // namespace platform

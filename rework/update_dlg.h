// The rework tool's window: busy dots, a progress bar and a status line. It asks for rework
// mode, reads the firmware version, and either records a skip and closes or runs the rework one
// second after it came up, with a worker animating the busy dots meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/window_messages.h"
#include "platform/dialog.h"
#include "platform/thread.h"

inline constexpr std::int32_t kAnimIdle = 0;
inline constexpr std::int32_t kAnimRequested = 1;
inline constexpr std::int32_t kAnimRunning = 2;

class CUpdateCfgCodeDlg : public CDialogEx {
  public:
    CUpdateCfgCodeDlg();
    ~CUpdateCfgCodeDlg() override;

    // Stops the busy dots and waits until the worker has ended.
    void StopAnimation();

    static std::wstring DotsText(WPARAM counter);

    HICON m_hIcon;
    std::unique_ptr<CWinThread> m_pAnimThread;
    // Shared with the worker: the window's thread requests and stops, the worker runs.
    std::atomic<std::int32_t> m_nAnimState{kAnimIdle};
    std::wstring m_strStatus;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
};

// The busy-dots worker: 0, or 1 when started without a window.
UINT AnimateBusyDots(void* window);

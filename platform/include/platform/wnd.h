// The framework's window class, as far as our programs use it: messages sent to a window run its
// WindowProc at once on the calling thread, timers fire from the modal loop, and a dialog's
// controls are addressed by their ids.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win_types.h"

enum class ControlKind { kStatic, kButton, kProgress };

struct ControlState {
    ControlKind kind = ControlKind::kStatic;
    std::wstring text;
    bool visible = true;
    bool enabled = true;
    int rangeLow = 0;
    int rangeHigh = 100;
    int position = 0;
};

class CWnd {
  public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() { return this; }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return WindowProc(message, wParam, lParam);
    }

    // Timers are kept by id; starting one again replaces its delay.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);

    void SetIcon(HICON icon, bool big);

    void SetWindowText(const std::wstring& text);

    void ShowDlgItem(int id, bool show);
    void EnableDlgItem(int id, bool enable);

    void SetDlgItemText(int id, const std::wstring& text);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    virtual void OnTimer(UINT_PTR id) { (void)id; }
    virtual void OnClose() {}
    virtual void OnCommand(int id) { (void)id; }

    // Messages sent from other threads wait here until the window's thread takes them in its
    // message loop, as the platform delivers them; a thread busy elsewhere lets them time out.
    void DispatchSentMessages();

    std::wstring caption_;
    std::map<int, ControlState> controls_;
    std::map<UINT_PTR, UINT> timers_;  // id -> delay in ms, for the modal loop
    std::map<UINT_PTR, long long> timerDue_;
    HICON icons_[2] = {nullptr, nullptr};

    std::thread::id owner_ = std::this_thread::get_id();

    // The platform's window while a modal run shows one; without it the window is only its state
    // above, which is all that the tests of the windows' logic need.
    void* native_ = nullptr;

  private:
    struct SentMessage;
    std::mutex sentMutex_;
    std::condition_variable sentDone_;
    std::deque<std::shared_ptr<SentMessage>> sent_;

    friend LRESULT SendMessageTimeoutW(HWND, UINT, WPARAM, LPARAM, UINT, UINT, DWORD_PTR*);
    friend struct WindowBackend;
};

// Sends to a window: from the window's own thread it is handled at once, inside the call; from
// another thread it waits until the window's thread takes it or the time-out passes (0 then).
// The result of the window procedure goes to `result`.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result);

// The parts of the window classes that are the same on every side: state of controls and timers,
// and the default message handling.
#include "platform/wnd.h"

#include "platform/dialog.h"
#include "window_backend.h"

// An id that is already running gets the new period instead of a second timer.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
    timers_[id] = elapseMs;
    timerDue_.erase(id);  // the modal loop schedules it from now
    WindowBackend::TimerStarted(*this, id, elapseMs);
    return id;
}

bool CWnd::KillTimer(UINT_PTR id) {
    timerDue_.erase(id);
    WindowBackend::TimerKilled(*this, id);
    // True when the timer was running; the backend is told of the kill either way.
    return timers_.erase(id) != 0;
}

void CWnd::SetIcon(HICON icon, bool big) {
    // Slot 1 holds the big icon and slot 0 the small one; WindowBackend::Icon prefers the big one.
    icons_[big ? 1 : 0] = icon;
    WindowBackend::IconChanged(*this, big);
}

void CWnd::SetDlgItemText(int id, const std::wstring& text) {
    // An unknown id changes nothing and the backend hears nothing. Otherwise the new state is
    // stored first, so the backend can read it when called.
    if (auto found = controls_.find(id); found != controls_.end()) {
        found->second.text = text;
        WindowBackend::ControlChanged(*this, id, ControlAspect::kText);
    }
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = controls_.find(id);
    if (found == controls_.end() || found->second.kind != ControlKind::kProgress) {
        return 0;
    }
    ControlState& bar = found->second;
    LRESULT previous = 0;
    ControlAspect aspect = ControlAspect::kRange;
    if (message == PBM_SETRANGE) {
        previous = MakeRange(bar.rangeLow, bar.rangeHigh);
        // The low word is the lower end and the high word the upper: 0x00640000 gives 0 to 100.
        bar.rangeLow = static_cast<int>(lParam & 0xFFFF);
        bar.rangeHigh = static_cast<int>((lParam >> 16) & 0xFFFF);
    } else if (message == PBM_SETPOS) {
        previous = bar.position;
        int position = static_cast<int>(wParam);
        // The bar clamps its position into its range, as the common control does.
        position = position < bar.rangeLow ? bar.rangeLow : position;
        // With a range of 0 to 100, a position of 130 is stored as 100 and -5 as 0.
        position = position > bar.rangeHigh ? bar.rangeHigh : position;
        bar.position = position;
        aspect = ControlAspect::kPosition;
    } else {
        return 0;
    }
    WindowBackend::ControlChanged(*this, id, aspect);
    return previous;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_COMMAND:
            // The control's id is in the low word; the high word is dropped, so 0x00010005 arrives
            // as 5.
            OnCommand(static_cast<int>(wParam & 0xFFFF));
            return 0;
        case WM_SETICON:
            SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG);
            return 0;
        default:
            return 0;
    }
}

// One message from another thread, shared by its sender and the queue so that it lasts until both
// let go of it. Once queued, its answer and flags are touched only under sentMutex_.
struct CWnd::SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer = 0;
    bool done = false;
    bool abandoned = false;
};

void CWnd::DispatchSentMessages() {
    std::unique_lock lock(sentMutex_);
    while (!sent_.empty()) {
        const std::shared_ptr<SentMessage> next = sent_.front();
        sent_.pop_front();
        // The sender has timed out and gone, so the handler is not run for it.
        if (next->abandoned) {
            continue;
        }
        // The handler runs without the lock, so other threads can queue messages meanwhile; the
        // loop looks at the queue again once the lock is back.
        lock.unlock();
        const LRESULT answer = SendMessage(next->message, next->wParam, next->lParam);
        lock.lock();
        next->answer = answer;
        next->done = true;
        // Senders share one condition variable, so all are woken and each checks the flag of its
        // own message.
        sentDone_.notify_all();
    }
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result) {
    (void)flags;
    if (window == nullptr) {
        return 0;
    }
    // The owner's thread calls the handler directly, since waiting in the queue would block the
    // very thread that empties it. The timeout plays no part here.
    if (std::this_thread::get_id() == window->owner_) {
        const LRESULT answer = window->SendMessage(message, wParam, lParam);
        if (result != nullptr) {
            *result = static_cast<DWORD_PTR>(answer);
        }
        return 1;
    }
    LRESULT answer = 0;
    bool delivered = false;
    if (WindowBackend::SendAcrossThreads(*window, message, wParam, lParam, timeoutMs, answer,
                                         delivered)) {
        if (delivered && result != nullptr) {
            *result = static_cast<DWORD_PTR>(answer);
        }
        return delivered ? 1 : 0;
    }
    auto sent = std::make_shared<CWnd::SentMessage>(CWnd::SentMessage{message, wParam, lParam});
    std::unique_lock lock(window->sentMutex_);
    window->sent_.push_back(sent);
    if (!window->sentDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return sent->done; })) {
        // Set while the lock is held again, so a message still queued will be skipped. One whose
        // handler has already begun runs on, and its answer stays unread in the shared record.
        sent->abandoned = true;
        return 0;
    }
    if (result != nullptr) {
        *result = static_cast<DWORD_PTR>(sent->answer);
    }
    return 1;
}

// Close, OK and Cancel are taken here, so these two commands do not reach OnCommand; other
// messages go on to the base class.
LRESULT CDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:  // ends the modal run the way a cancel does
            OnCancel();
            return 0;
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == IDOK) {
                OnOK();
                return 0;
            }
            if ((wParam & 0xFFFF) == IDCANCEL) {
                OnCancel();
                return 0;
            }
            break;
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CDialogEx::EndDialog(int result) {
    // The flag and the result are set before the backend is told, so it finds the dialog already
    // ended.
    ended_ = true;
    result_ = result;
    WindowBackend::DialogEnded(*this, result);
}

void CDialogEx::ResetFromTemplate() {
    controls_.clear();
    timers_.clear();
    timerDue_.clear();
    for (const DialogControl& control : template_.controls) {
        ControlState state;
        state.kind = control.kind;
        state.text = control.text;
        state.visible = (control.style & WS_VISIBLE) != 0;
        // Controls that share an id share one entry, and the last in the template wins.
        controls_[control.id] = state;
    }
    caption_ = template_.caption;
    // The thread that resets the dialog becomes its owner; SendMessageTimeoutW compares against it
    // to choose between a direct call and a queued one.
    owner_ = std::this_thread::get_id();
    ended_ = false;
    // Stands as the result until EndDialog sets another.
    result_ = IDCANCEL;
}

void CWnd::SetWindowText(const std::wstring& text) {
    caption_ = text;
    WindowBackend::CaptionChanged(*this);
}

void CWnd::ShowDlgItem(int id, bool show) {
    if (auto found = controls_.find(id); found != controls_.end()) {
        found->second.visible = show;
        WindowBackend::ControlChanged(*this, id, ControlAspect::kVisible);
    }
}

void CWnd::EnableDlgItem(int id, bool enable) {
    if (auto found = controls_.find(id); found != controls_.end()) {
        // Independent of visibility: a hidden control keeps whichever enabled state it is given.
        found->second.enabled = enable;
        WindowBackend::ControlChanged(*this, id, ControlAspect::kEnabled);
    }
}

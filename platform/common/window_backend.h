// What each platform side does when a window's state changes: the terminal view redraws, the
// Windows side mirrors the change into its real window. The window classes call nothing else of
// their side.
#pragma once

#include "platform/dialog.h"

// What of a control changed; a side updates only that.
enum class ControlAspect { kText, kVisible, kEnabled, kRange, kPosition };

struct WindowBackend {
    static void CaptionChanged(CWnd& window);
    static void ControlChanged(CWnd& window, int id, ControlAspect aspect);
    static void IconChanged(CWnd& window, bool big);
    static void TimerStarted(CWnd& window, UINT_PTR id, UINT elapseMs);
    static void TimerKilled(CWnd& window, UINT_PTR id);
    static void DialogEnded(CDialogEx& dialog, int result);

    // A message sent from another thread to a window that the platform shows: true once it was
    // handled (its result in `answer`) or timed out (`delivered` false). False when the window has
    // no platform window, so that the sender queues it for the window's own loop.
    static bool SendAcrossThreads(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT timeoutMs, LRESULT& answer, bool& delivered);

    // For a side's modal run.
    static void Attach(CWnd& window, void* native) { window.native_ = native; }
    // The platform's window while one is shown, else null.
    static void* Native(const CWnd& window) { return window.native_; }
    static const void* Icon(const CWnd& window) {
        return window.icons_[1] != nullptr ? window.icons_[1] : window.icons_[0];
    }
    static bool OnInitDialog(CDialogEx& dialog) { return dialog.OnInitDialog(); }
};

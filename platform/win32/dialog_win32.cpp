// Modal dialogs in real windows: the window's state is kept as on every side, and each change is
// mirrored into the dialog that the program's dialog resource describes. Timers and messages from
// other threads are the system's own.
#include "../common/native_window.h"
#include "../common/window_backend.h"
#include "native_dialog.h"
#include "platform/app.h"
#include "platform/dialog.h"

namespace {

constexpr UINT kInitDialog = 0x0110;

// Lives on DoModal's stack for one run of the dialog and passes the native window's events on to
// the dialog object, which it refers to but does not own.
class ModalRun : public platform::native::DialogHandler {
  public:
    explicit ModalRun(CDialogEx& dialog) : dialog_(dialog) {}

    void Created(platform::native::Window window) override;
    void Destroyed() override;
    std::intptr_t Message(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                          bool& handled) override;
    const void* Icon() const override;

  private:
    CDialogEx& dialog_;
};

}  // namespace

void* platform::detail::NativeWindowOf(CWnd& window) {
    return WindowBackend::Native(window);
}

bool platform::DialogsAreSeen() {
    return true;
}

void WindowBackend::CaptionChanged(CWnd& window) {
    // Without a native window there is nothing to mirror into, and the change stays in the
    // object's own state. The other mirroring functions below do the same.
    if (window.native_ != nullptr) {
        platform::native::SetText(window.native_, 0, window.caption_);
    }
}

void WindowBackend::ControlChanged(CWnd& window, int id, ControlAspect aspect) {
    const auto found = window.controls_.find(id);
    if (window.native_ == nullptr || found == window.controls_.end()) {
        return;
    }
    // The new value is read from the stored state, so the caller must update that before it
    // reports the change.
    const ControlState& control = found->second;
    switch (aspect) {
        case ControlAspect::kText:
            platform::native::SetText(window.native_, id, control.text);
            break;
        case ControlAspect::kVisible:
            platform::native::ShowControl(window.native_, id, control.visible);
            break;
        case ControlAspect::kEnabled:
            platform::native::EnableControl(window.native_, id, control.enabled);
            break;
        case ControlAspect::kRange:
            platform::native::SetProgressRange(window.native_, id, control.rangeLow,
                                               control.rangeHigh);
            break;
        case ControlAspect::kPosition:
            platform::native::SetProgressPosition(window.native_, id, control.position);
            break;
    }
}

void WindowBackend::IconChanged(CWnd& window, bool big) {
    if (window.native_ != nullptr) {
        platform::native::SetIcon(window.native_, big, window.icons_[big ? 1 : 0]);
    }
}

void WindowBackend::TimerStarted(CWnd& window, UINT_PTR id, UINT elapseMs) {
    if (window.native_ != nullptr) {
        platform::native::StartTimer(window.native_, id, elapseMs);
    }
}

void WindowBackend::TimerKilled(CWnd& window, UINT_PTR id) {
    if (window.native_ != nullptr) {
        platform::native::StopTimer(window.native_, id);
    }
}

// The result given here closes the native dialog, but DoModal hands its caller result_ instead.
void WindowBackend::DialogEnded(CDialogEx& dialog, int result) {
    if (dialog.native_ != nullptr) {
        platform::native::EndDialog(dialog.native_, result);
    }
}

// False means that there is no native window, and answer and delivered are left untouched. True
// means only that the send was tried: whether it succeeded is in delivered, so a caller has to
// check both.
bool WindowBackend::SendAcrossThreads(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT timeoutMs, LRESULT& answer, bool& delivered) {
    if (window.native_ == nullptr) {
        return false;
    }
    delivered = platform::native::SendWithTimeout(window.native_, message, wParam, lParam,
                                                  timeoutMs, answer);
    return true;
}

namespace {

void ModalRun::Created(platform::native::Window window) {
    WindowBackend::Attach(dialog_, window);
}

void ModalRun::Destroyed() {
    WindowBackend::Attach(dialog_, nullptr);
}

const void* ModalRun::Icon() const {
    return WindowBackend::Icon(dialog_);
}

// The dialog manager keeps its own handling of everything but what our windows act on: their
// start, timers, the close, the default and cancel commands and the private messages.
std::intptr_t ModalRun::Message(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                bool& handled) {
    // The low word of wParam is the command's id and the high word its notification code. The mask
    // lets IDOK (1) match from an accelerator too, where wParam is 0x00010001.
    const bool command =
        message == WM_COMMAND && ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL);
    if (message == kInitDialog) {
        handled = true;
        // For this message the dialog manager reads 1 as leave to set the default focus, and 0 as
        // focus already set by the dialog.
        return WindowBackend::OnInitDialog(dialog_) ? 1 : 0;
    }
    // The range from WM_USER up has no upper bound, so WM_APP and registered messages reach the
    // dialog as well.
    if (message == WM_TIMER || message == WM_CLOSE || command || message >= WM_USER) {
        handled = true;
        return dialog_.SendMessage(message, wParam, lParam);
    }
    // handled keeps the value the caller gave it.
    return 0;
}

}  // namespace

INT_PTR CDialogEx::DoModal() {
    ResetFromTemplate();
    ModalRun run(*this);
    // run is a local that the native dialog calls back into, so it has to stay alive until
    // RunDialog returns.
    const INT_PTR shown = platform::native::RunDialog(template_.id, run);
    // Cleared here too, so that no later change is mirrored into a window that is gone, even if
    // Destroyed was never called.
    native_ = nullptr;
    // A -1 from RunDialog is passed on as it is; for any other value the answer is the result_
    // kept in the object.
    return shown == -1 ? -1 : result_;
}

HICON LoadAppIcon(int resourceId) {
    return platform::native::LoadProgramIcon(resourceId);
}

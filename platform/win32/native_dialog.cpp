/*
 * Runs a modal dialog and routes its messages to a DialogHandler. RunDialog passes the handler's
 * address as the creation parameter; DialogProcedure stores it in the window's user data at
 * WM_INITDIALOG, looks it up for each later message and clears it at WM_NCDESTROY. The remaining
 * functions act on the window or one of its controls, and those that change what a control shows
 * repaint at once.
 */
#include "native_dialog.h"

#include <windows.h>
// commctrl.h needs the types that windows.h declares first.
#include <commctrl.h>

namespace platform::native {
namespace {

constexpr int kWindowItself = 0;

HWND Handle(Window window) {
    return static_cast<HWND>(window);
}

HWND Control(Window window, int controlId) {
    return controlId == kWindowItself ? Handle(window) : GetDlgItem(Handle(window), controlId);
}

// A task runs inside the window's timer handler and no messages are taken meanwhile, so a
// changed control is painted at once or it would show its new state only after the task.
void PaintNow(HWND control) {
    UpdateWindow(control);
}

DialogHandler* HandlerOf(HWND window) {
    // Null before WM_INITDIALOG has stored the pointer and again after WM_NCDESTROY has cleared
    // it.
    return reinterpret_cast<DialogHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A minimised window shows its icon centred in the client area.
bool PaintIcon(HWND window, const void* icon) {
    // Leaves before BeginPaint, so the update region stays invalid and the dialog manager can
    // still do the normal painting.
    if (!IsIconic(window) || icon == nullptr) {
        return false;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window, &client);
    // The added 1 rounds an odd gap up: a client width of 37 with a 32 pixel icon gives (37 - 32 +
    // 1) / 2 = 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, static_cast<HICON>(const_cast<void*>(icon)));
    EndPaint(window, &paint);
    return true;
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Created runs first, then the same message falls through to Message below, so the handler
    // already knows its window when it sees WM_INITDIALOG.
    if (message == WM_INITDIALOG) {
        auto* handler = reinterpret_cast<DialogHandler*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
        handler->Created(window);
    }
    DialogHandler* handler = HandlerOf(window);
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG; they are left to the dialog
    // manager.
    if (handler == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_PAINT:
            return PaintIcon(window, handler->Icon()) ? TRUE : FALSE;
        case WM_QUERYDRAGICON:
            // This is one of the few messages whose answer a dialog procedure returns directly
            // instead of through DWLP_MSGRESULT.
            return reinterpret_cast<INT_PTR>(handler->Icon());
        case WM_NCDESTROY:
            // The pointer is cleared before Destroyed is called and the handler is not touched
            // afterwards, so Destroyed may end the handler's life.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            handler->Destroyed();
            return FALSE;
        default:
            break;
    }
    bool handled = false;
    const std::intptr_t answer = handler->Message(message, wParam, lParam, handled);
    if (message == WM_INITDIALOG) {
        return TRUE;  // the dialog manager sets the focus
    }
    if (handled) {
        // The return value only tells the dialog manager whether the message was handled; the
        // answer for the sender travels in DWLP_MSGRESULT. It is set last, because messages
        // handled in between could overwrite it.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(answer));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::intptr_t RunDialog(int templateId, DialogHandler& handler) {
    // The call returns only when the dialog has ended, so a handler on the caller's stack lives
    // long enough. The template is looked up in the program's own file, not in a DLL.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                           &DialogProcedure, reinterpret_cast<LPARAM>(&handler));
}

void EndDialog(Window window, std::intptr_t result) {
    ::EndDialog(Handle(window), result);
}

void SetText(Window window, int controlId, const std::wstring& text) {
    HWND control = Control(window, controlId);
    SetWindowTextW(control, text.c_str());
    PaintNow(control);
}

void ShowControl(Window window, int controlId, bool show) {
    HWND control = Control(window, controlId);
    ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    // The whole window is updated rather than the control, since hiding a control uncovers an area
    // that its parent has to paint.
    PaintNow(Handle(window));
}

void EnableControl(Window window, int controlId, bool enable) {
    HWND control = Control(window, controlId);
    EnableWindow(control, enable ? TRUE : FALSE);
    PaintNow(control);
}

void SetProgressRange(Window window, int controlId, int low, int high) {
    // Both limits are packed into one parameter with 16 bits each, so they must lie within 0 to
    // 65535; 70000 would arrive as 4464.
    SendMessageW(Control(window, controlId), PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void SetProgressPosition(Window window, int controlId, int position) {
    HWND control = Control(window, controlId);
    SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    PaintNow(control);
}

void SetIcon(Window window, bool big, const void* icon) {
    SendMessageW(Handle(window), WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                 reinterpret_cast<LPARAM>(icon));
}

void StartTimer(Window window, std::uintptr_t id, std::uint32_t elapseMs) {
    ::SetTimer(Handle(window), id, elapseMs, nullptr);
}

void StopTimer(Window window, std::uintptr_t id) {
    ::KillTimer(Handle(window), id);
}

bool SendWithTimeout(Window window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam, std::uint32_t timeoutMs, std::intptr_t& answer) {
    DWORD_PTR result = 0;
    // While it waits, SMTO_NORMAL still lets this thread serve messages sent to it by others, so
    // its window procedures can be re-entered. `answer` is written only on success.
    if (SendMessageTimeoutW(Handle(window), message, wParam, lParam, SMTO_NORMAL, timeoutMs,
                            &result) == 0) {
        return false;
    }
    answer = static_cast<std::intptr_t>(result);
    return true;
}

const void* LoadProgramIcon(int resourceId) {
    // LoadIconW returns a shared icon, which must not be destroyed by the caller.
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId));
}

bool InitCommonControlClasses(std::uint32_t classes) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), classes};
    return InitCommonControlsEx(&controls) != FALSE;
}

}  // namespace platform::native

// Dialogs run modally from a template of controls, as the framework runs them.
#pragma once

#include <string>
#include <vector>

#include "platform/wnd.h"

struct DialogControl {
    int id;
    ControlKind kind;
    std::wstring text;
    int x, y, width, height;  // dialog units
    std::uint32_t style;
};

inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;

struct DialogTemplate {
    int id;
    std::wstring caption;
    int width, height;  // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
    std::vector<DialogControl> controls;
};

class CDialogEx : public CWnd {
  public:
    explicit CDialogEx(const DialogTemplate& dialogTemplate) : template_(dialogTemplate) {}

    // Creates the controls, runs OnInitDialog and then the message loop until EndDialog.
    INT_PTR DoModal();
    void EndDialog(int result);

    const DialogTemplate& Template() const { return template_; }

  protected:
    virtual bool OnInitDialog() { return true; }
    // The dialog manager's keys: Enter activates the default button, Esc cancels.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // Puts the window's state back to the template's, for a new modal run.
    void ResetFromTemplate();

    const DialogTemplate& template_;
    bool ended_ = false;
    int result_ = 0;
    friend struct WindowBackend;
};

namespace platform {

// Whether a person can see this process's dialogs and so close one that waits: on Windows the
// desktop shows them; on a terminal they are drawn only while standard error is the process's
// controlling terminal, the one whose closing hangs the process up.
bool DialogsAreSeen();

}  // namespace platform

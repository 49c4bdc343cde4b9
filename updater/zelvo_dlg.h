// The updater's progress window: a status line above a progress bar. It starts the pass's task
// from a one-shot timer, keeps the task's result and closes itself shortly after.
#pragma once

#include <string>

#include "engine/updater_host.h"
#include "platform/dialog.h"

inline constexpr UINT_PTR TIMER_UPDATE = 0;
inline constexpr UINT_PTR TIMER_VERSION = 1;
inline constexpr UINT_PTR TIMER_CLOSE = 2;

class CZelvoDlg : public CDialogEx, public ITaskWindow {
  public:
    CZelvoDlg();
    ~CZelvoDlg() override = default;

    void SetStatusText(std::wstring text) override { m_strStatus = std::move(text); }
    void ShowWaitText(std::int32_t index) override;
    HWND WindowHandle() override { return GetSafeHwnd(); }

    // "Wait." and one to three more dots for the index's remainder by four; "Wait" for a
    // negative remainder.
    static std::wstring WaitText(std::int32_t index);

    // Whether the task was started; a window closed before that has done nothing.
    bool TaskStarted() const { return m_bTaskStarted; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;

  private:
    // A failed pass's reason in the status line, kept there a few seconds where a person sees
    // the window; false (nothing shown) where nobody does.
    bool ShowFailure(class CZelvoApp& app);

    HICON m_hIcon;
    std::wstring m_strStatus;
    bool m_bTaskStarted = false;
};

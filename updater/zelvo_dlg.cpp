#include "updater/zelvo_dlg.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "updater/zelvo_app.h"
#include "updater/zelvo_resources.h"

namespace {

constexpr UINT kTaskDelayMs = 50;
constexpr UINT kCloseAfterTaskMs = 500;
constexpr UINT kCloseAfterFinishMs = 200;
// A failed pass leaves its reason on the screen this long (3 s), where a person can see it; Esc or
// Enter closes the window sooner.
constexpr UINT kReasonShownMs = 3000;

}  // namespace

CZelvoDlg::CZelvoDlg() : CDialogEx(kZelvoDialogTemplate), m_hIcon(LoadAppIcon(IDR_MAINFRAME)) {}

std::wstring CZelvoDlg::WaitText(std::int32_t index) {
    static const wchar_t* const kTexts[] = {L"Wait.", L"Wait..", L"Wait...", L"Wait...."};
    // The remainder takes the index's sign: 5 gives 1 and "Wait..", -1 gives "Wait", but -4 gives
    // 0 and "Wait.".
    const std::int32_t remainder = index % 4;
    return remainder < 0 ? L"Wait" : kTexts[remainder];
}

void CZelvoDlg::ShowWaitText(std::int32_t index) {
    SetDlgItemText(IDC_STATUS, WaitText(index));
}

LRESULT CZelvoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case UM_SHOW_WAIT:
            ShowWaitText(static_cast<std::int32_t>(wParam));
            break;
        // The message carries no text, so SetStatusText must have stored it before this is
        // handled.
        case UM_SHOW_STATUS:
            SetDlgItemText(IDC_STATUS, m_strStatus);
            break;
        case UM_FINISH:
            SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, 100);
            SetTimer(TIMER_CLOSE, kCloseAfterFinishMs);
            break;
        case UM_SET_PROGRESS:
            SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS,
                               static_cast<WPARAM>(static_cast<std::int32_t>(wParam)));
            break;
        default:
            break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

bool CZelvoDlg::ShowFailure(CZelvoApp& app) {
    if (!platform::DialogsAreSeen()) {
        // A terminal that is not the session's own shows no window, but a person may read it.
        if (platform::IsTerminal(platform::StandardStream::kError)) {
            std::fprintf(stderr, "zelvo: %s\n", platform::ToUtf8(app.FailureText()).c_str());
        }
        return false;
    }
    m_strStatus = app.FailureText();
    SendMessage(UM_SHOW_STATUS);
    SetTimer(TIMER_CLOSE, kReasonShownMs);
    return true;
}

bool CZelvoDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETRANGE, 0, MakeRange(0, 100));

    CZelvoApp* app = CurrentZelvoApp();
    if (app == nullptr) {
        SendMessage(WM_CLOSE);
        return true;
    }
    if (app->m_nReturnCode != 0) {
        app->WriteLog(platform::FormatW(L" return code : ERROR(%d)\n", app->m_nReturnCode));
        // No task runs; where nobody sees the window it closes at once.
        if (!ShowFailure(*app)) {
            SendMessage(WM_CLOSE);
        }
        return true;
    }
    app->WriteLog(L" return code : ERR_NO\n");
    SetTimer((app->m_wCommand & CMD_VERSION) != 0 ? TIMER_VERSION : TIMER_UPDATE, kTaskDelayMs);
    return true;
}

void CZelvoDlg::OnTimer(UINT_PTR id) {
    KillTimer(id);
    CZelvoApp* app = CurrentZelvoApp();
    if ((id == TIMER_UPDATE || id == TIMER_VERSION) && app != nullptr) {
        const bool update = id == TIMER_UPDATE;
        m_bTaskStarted = true;
        app->WriteLog(update ? L" Call UpdateFlash\n" : L" Call CheckVersion\n");
        const ResultCode result = update ? UpdateFlash(app, this) : CheckVersion(app, this);
        if (result != RC_OK) {
            app->m_nReturnCode = result;
        }
        if (result == RC_OK || !ShowFailure(*app)) {
            SetTimer(TIMER_CLOSE, kCloseAfterTaskMs);
        }
    } else if (id == TIMER_CLOSE) {
        SendMessage(WM_CLOSE);
    }
    CDialogEx::OnTimer(id);
}

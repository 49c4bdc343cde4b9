#include "rework/update_dlg.h"

#include "gpuaux/aux_layer.h"
#include "gpuaux/failure_causes.h"
#include "platform/dialog.h"
#include "platform/sleep.h"
#include "platform/text.h"
#include "rework/rework_procedure.h"
#include "rework/tavik_app.h"
#include "rework/tavik_resources.h"

namespace {

constexpr UINT_PTR kReworkTimer = 0;
constexpr UINT kReworkDelayMs = 1000;
constexpr UINT kDialogSendTimeoutMs = 500;
constexpr std::uint32_t kDotsStepMs = 8;

// Why the window start failed, in the words every program of ours uses for the cause.
std::string FailedStartCause(const CTavikApp& app) {
    if (!app.m_bTconReady) {
        std::string why = gpuaux::NoPanelReachableCause();
        if (why.empty()) {
            why = gpuaux::OpeningFailureCause(gpuaux::Report());
        }
        return "the GPU AUX layer did not open: " + why;
    }
    // A refusal for want of rights is no TCON that fails to answer.
    if (gpuaux::RefusedForWantOfRights(gpuaux::Report())) {
        return gpuaux::WantOfRightsAdvice();
    }
    return "the TCON did not acknowledge rework mode";
}

}  // namespace

CUpdateCfgCodeDlg::CUpdateCfgCodeDlg()
    : CDialogEx(kUpdateDialogTemplate), m_hIcon(LoadAppIcon(IDR_MAINFRAME)) {}

// The worker reads this window until it ends, so it must have ended first.
CUpdateCfgCodeDlg::~CUpdateCfgCodeDlg() {
    StopAnimation();
}

void CUpdateCfgCodeDlg::StopAnimation() {
    // The state must change before the join: the worker leaves its loop only when it no longer
    // reads running, so joining first would wait for good.
    m_nAnimState = kAnimIdle;
    if (m_pAnimThread) {
        m_pAnimThread->Join();
    }
}

std::wstring CUpdateCfgCodeDlg::DotsText(WPARAM counter) {
    static const wchar_t* const kDots[] = {L".", L"..", L"...", L"...."};
    // The worker counts down, so the dots shrink: 100 gives one dot, 99 four, 98 three, 97 two.
    // Restarting at 100, a multiple of 4, continues the cycle without a jump.
    return kDots[counter % 4];
}

LRESULT CUpdateCfgCodeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case UM_SHOW_WAIT:
            SetDlgItemText(IDC_BUSY_DOTS, DotsText(wParam));
            break;
        case UM_SHOW_STATUS:
            SetDlgItemText(IDC_STATUS, m_strStatus);
            break;
        case UM_SET_PROGRESS:
            SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, wParam);
            break;
        default:
            break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

bool CUpdateCfgCodeDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    CTavikApp* app = CurrentTavikApp();
    if (app == nullptr) {
        SendMessage(WM_CLOSE);
        return true;
    }
    SetWindowText(std::wstring(app->m_bTconReady ? L"Update tool for INTEL, v0.80"
                                                 : L"Update tool(GPU API does not initialize)") +
                  L"(6)");

    if (app->SetReworkMode() != kTavikOk) {
        // Nothing to do: the window waits to be closed, and no result is recorded.
        EnableDlgItem(IDC_PROGRESS, false);
        EnableDlgItem(IDC_UPDATE_BUTTON, false);
        app->m_nExitCode = kExitNotStarted;
        const std::string cause = FailedStartCause(*app);
        if (!platform::DialogsAreSeen()) {
            // A window that nobody sees is never closed: a script, a cron job or a remote command
            // would wait on it for good.
            TellStation("Tavik: " + cause + "; nothing was done");
            app->m_nExitCode = kExitNobodyToClose;
            SendMessage(WM_CLOSE);
            return true;
        }
        // The window waits for a person, who must learn why and how to close it.
        m_strStatus = platform::FromNarrow(cause + "; nothing was done. Esc closes this window");
        SendMessage(UM_SHOW_STATUS);
        return true;
    }
    app->m_bReworkMode = true;
    const std::int32_t loaded = app->LoadReworkImages();
    std::int32_t version = app->ReadFirmwareVersion();
    // A journal of this panel first: a skip would leave an earlier pass's lifted protection (and
    // its journal, for a recover to write over a finished rework).
    WaitingRework waiting = WaitingRework::kNone;
    if (loaded == 0 && version >= kTargetFirmwareVersion) {
        waiting = SettleWaitingRework();
        if (waiting == WaitingRework::kPutBack) {
            version = app->ReadFirmwareVersion();
        }
    }
    ShowDlgItem(IDC_UPDATE_BUTTON, false);

    if (loaded != 0) {
        // Stopped before anything is erased: the station sees the failure and the reason.
        m_strStatus = app->ImageProblem() + L": Failed";
        SendMessage(UM_SHOW_STATUS);
        WriteResultFile(L"Rework Fail\n", kTargetFirmwareVersion);
        app->m_nExitCode = kExitImagesUnusable;
        SendMessage(WM_CLOSE);
    } else if (waiting == WaitingRework::kFailed) {
        m_strStatus = L"[ Journal ] : not completed: Failed";
        SendMessage(UM_SHOW_STATUS);
        WriteResultFile(L"Rework Fail\n", kTargetFirmwareVersion);
        app->m_nExitCode = kExitReworkFailed;
        SendMessage(WM_CLOSE);
    } else if (version < kTargetFirmwareVersion) {
        SetTimer(kReworkTimer, kReworkDelayMs);
    } else {
        WriteResultFile(L"Rework Skip - Lastest Firmware\n", 0x13);
        app->m_nExitCode = kExitPassedOrSkipped;
        SendMessage(WM_CLOSE);
    }
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETRANGE, 0, MakeRange(0, 100));
    return true;
}

void CUpdateCfgCodeDlg::OnTimer(UINT_PTR id) {
    if (id == kReworkTimer) {
        // A window timer repeats until it is killed, and the rework must start only once.
        KillTimer(kReworkTimer);
        // Set before the thread starts: a worker that found the state still idle would end at once
        // and show no dots.
        m_nAnimState = kAnimRequested;
        m_pAnimThread = AfxBeginThread(&AnimateBusyDots, this);
        RunRework(this);
        // The worker must have ended before the window closes, because it keeps using the window's
        // handle and state.
        StopAnimation();
        SendMessage(WM_CLOSE);
    }
    CDialogEx::OnTimer(id);
}

UINT AnimateBusyDots(void* parameter) {
    auto* window = static_cast<CUpdateCfgCodeDlg*>(parameter);
    if (window == nullptr) {
        return 1;
    }
    // Only a pending request starts the dots: a stop written before the worker got here wins.
    std::int32_t requested = kAnimRequested;
    if (!window->m_nAnimState.compare_exchange_strong(requested, kAnimRunning)) {
        return 0;
    }
    WPARAM counter = 100;
    while (window->m_nAnimState == kAnimRunning) {
        DWORD_PTR ignored = 0;
        // The window's thread may be busy with the rework or waiting in Join, and then it handles
        // no messages. The time limit lets the worker give up on the send and look at the state
        // again, where a plain send could deadlock with the join.
        SendMessageTimeoutW(window->GetSafeHwnd(), UM_SHOW_WAIT, counter, 0, SMTO_NORMAL,
                            kDialogSendTimeoutMs, &ignored);
        platform::SleepMilliseconds(kDotsStepMs);
        if (--counter == 0) {
            counter = 100;
        }
    }
    return 0;
}

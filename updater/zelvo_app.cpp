#include "updater/zelvo_app.h"

#include <cstring>
#include <new>

#include "gpuaux/aux_layer.h"
#include "gpuaux/aux_record.h"
#include "gpuaux/failure_causes.h"
#include "gpuaux/gpuaux.h"
#include "image/checked_image.h"
#include "platform/command_line.h"
#include "platform/text.h"
#include "updater/run_log.h"
#include "updater/vec_loader.h"
#include "updater/zelvo_dlg.h"

CZelvoApp* CurrentZelvoApp() {
    return dynamic_cast<CZelvoApp*>(AfxGetApp());
}

CZelvoApp::CZelvoApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
    // Zeroed, or not there at all: a pass never runs with one buffer of the two.
    m_pImage.reset(new (std::nothrow) std::uint8_t[kImageBufferSize]());
    m_pReadBack.reset(new (std::nothrow) std::uint8_t[kImageBufferSize]());
    if (m_pImage && m_pReadBack) {
        m_bBuffersReady = 1;
    } else {
        m_pImage.reset();
        m_pReadBack.reset();
    }
}

// The AUX layer is closed only when it was opened successfully.
CZelvoApp::~CZelvoApp() {
    m_tcon.Close();
}

std::int32_t CZelvoApp::WriteLog(std::wstring line) {
    // What a put-back made of the panel belongs in the window's last line too.
    static const std::wstring kPutBack = L" [Put back] : ";
    if (line.starts_with(kPutBack)) {
        std::wstring outcome = line.substr(kPutBack.size());
        while (!outcome.empty() && (outcome.back() == L'\n' || outcome.back() == L'.')) {
            outcome.pop_back();
        }
        static const std::wstring kFailed = L"failed ";
        m_strPanelOutcome = outcome.starts_with(kFailed) ? L"the panel could not be put back " +
                                                               outcome.substr(kFailed.size())
                                                         : outcome;
    }
    SinkLogLine(line);
    return 0;
}

void CZelvoApp::NoteCause(FailureStage stage, ResultCode code, bool logIt,
                          const std::string& known) {
    const std::string cause = known.empty()
                                  ? CauseInWords(stage, code, m_tcon.LastGpuError(), m_szImagePath)
                                  : known + "; nothing was sent to the panel";
    if (logIt) {
        WriteLog(L" [Reason] : " + platform::FromNarrow(cause) + L"\n");
    }
    if (m_strCause.empty()) {
        m_strCause = cause;
        m_nCauseStage = stage;
    }
}

std::wstring CZelvoApp::FailureText() const {
    if (m_nReturnCode == RC_OK) {
        return {};
    }
    // A task's own code is told as the task's ending; the step that failed first is in the log.
    const std::string cause =
        m_nCauseStage == FailureStage::kTask || m_strCause.empty()
            ? CauseInWords(FailureStage::kTask, m_nReturnCode, m_tcon.LastGpuError(), m_szImagePath)
            : m_strCause;
    std::wstring line = platform::FromNarrow(FailureLine(m_nReturnCode, cause));
    if (!m_strPanelOutcome.empty()) {
        line += L"; " + m_strPanelOutcome;
    }
    return line;
}

std::int32_t CZelvoApp::ReportError(std::int32_t code, std::uint32_t step) {
    if (code == RC_AUX) {
        WriteLog(platform::FormatW(L" Error(glib) : return code(%d - %d)\n", m_tcon.LastGpuError(),
                                   static_cast<int>(step)));
    } else {
        WriteLog(
            platform::FormatW(L" Error : return code(%d - %d)\n", code, static_cast<int>(step)));
    }
    NoteCause(FailureStage::kTask, code, true);
    return 0;
}

std::uint32_t CZelvoApp::ParseCommand() {
    m_wCommand = 0;
    const ParsedCommand parsed = ParseArguments(platform::CommandLineArguments());
    if (!parsed.counted) {
        return 1;
    }
    WriteLog(L" CmdLine : " + EscapeControlCharacters(platform::ProcessCommandLine()) + L"\n");
    m_wCommand = parsed.command;
    if (!parsed.imagePath.empty()) {
        std::memcpy(m_szImagePath, parsed.imagePath.c_str(), parsed.imagePath.size() + 1);
    }
    return parsed.result;
}

ResultCode CZelvoApp::LoadVecFile(const char* path, std::int32_t kind) {
    ImageSlots slots{m_bBuffersReady ? m_pImage.get() : nullptr, m_bImageLoaded, m_nImageKind,
                     m_nSectorCount, m_nByteCount};
    // Checked against the digest file beside it, when there is one, before any of it is used.
    const image::CheckedImage checked = image::LoadCheckedImage(path, kind, slots);
    m_imageRefusal = checked.cause;
    const ResultCode result = checked.code;
    m_bImageLoaded = slots.loaded;
    m_nImageKind = slots.kind;
    m_nSectorCount = slots.sectorCount;
    m_nByteCount = slots.byteCount;
    return result;
}

// A second program on the panel ends here, before anything reached the TCON, and says why.
void CZelvoApp::LogPanelNotFree() {
    const std::int32_t code = m_tcon.LastGpuError();
    if (code == kGpuPanelInUse) {
        WriteLog(L" [Error] Panel : in use by another program\n");
    } else if (code == kGpuPanelLockFailed) {
        WriteLog(L" [Error] Panel : lock not taken (" +
                 platform::FromNarrow(gpuaux::PanelLockProblem()) + L")\n");
    } else if (const std::string unreachable = gpuaux::NoPanelReachableCause();
               !unreachable.empty()) {
        // A Linux notebook whose kernel offers no DP AUX device: the library over the kernel's
        // devices names what is missing, as tconctl tells it.
        WriteLog(L" [Error] Panel : " + platform::FromNarrow(unreachable) + L"\n");
    } else if (code == kGpuNoDevice) {
        // A notebook whose panel hangs off a GPU that neither runtime serves (NVIDIA's offers no
        // DP AUX call on Windows) ends here.
        WriteLog(
            L" [Error] Panel : no graphics runtime serves this GPU (Intel's control library "
            L"or AMD's display library)\n");
    }
}

// A record that was asked for and not made changes nothing but this line.
void CZelvoApp::LogRecordProblem() {
    const std::string problem = gpuaux::RecordProblem();
    if (!problem.empty()) {
        WriteLog(L" [Warning] " + platform::FromNarrow(problem) + L"\n");
    }
}

bool CZelvoApp::InitInstance() {
    // The progress bar's window class must be registered before the window is created.
    platform::InitCommonControls(platform::kWin95ControlClasses);
    WriteLog(L" ==[START]=========================\n");
    WriteLog(L" Tool Version : 0.0.6\n");

    m_nReturnCode = static_cast<std::int32_t>(ParseCommand());
    WriteLog(platform::FormatW(L" Call ParseCommand, ret_value = %d, cmd = 0x%04X\n", m_nReturnCode,
                               m_wCommand));
    if (m_nReturnCode != 0) {
        WriteLog(L" [Error] Cmd : Invalid_parameter\n");
        NoteCause(FailureStage::kCommandLine, m_nReturnCode, false);
    } else {
        const ResultCode opened = m_tcon.Open();
        WriteLog(platform::FormatW(L" Call Init, ret_value = %d\n", opened));
        if (opened == RC_AUX) {
            m_nReturnCode = RC_AUX;
            WriteLog(L" [Error] Init GPULib : Failed\n");
            LogPanelNotFree();
            NoteCause(FailureStage::kOpening, m_nReturnCode, false);
        } else {
            m_nReturnCode = RC_OK;
            LogRecordProblem();
            if ((m_wCommand & CMD_FILE) != 0) {
                const bool config = (m_wCommand & CMD_CFG) != 0;
                m_nReturnCode = LoadVecFile(m_szImagePath, config ? vec_cfg : vec_code);
                WriteLog(platform::FormatW(config
                                               ? L" Call LoadVecFile(vec_cfg), ret_value = %d\n"
                                               : L" Call LoadVecFile(vec_code), ret_value = %d\n",
                                           m_nReturnCode));
                // The one cause, with the line and its record where there is one: the exit code
                // alone cannot tell a saved error page from a cut copy.
                if (m_nReturnCode != RC_OK) {
                    NoteCause(FailureStage::kImage, m_nReturnCode, true, m_imageRefusal);
                    WriteLog(L" [Error] Image : " + platform::FromNarrow(m_imageRefusal) + L"\n");
                }
            }
        }
    }

    CZelvoDlg dialog;
    m_pMainWnd = &dialog;
    m_hold.UseWindow(&dialog);
    dialog.DoModal();
    m_hold.UseWindow(nullptr);
    m_pMainWnd = nullptr;
    // A window closed before its task ran (Enter or Esc already waiting, a signal, a closing
    // station) has done nothing, and a caller must not read that as a pass.
    if (m_nReturnCode == RC_OK && !dialog.TaskStarted()) {
        m_nReturnCode = RC_CLOSED_EARLY;
        NoteCause(FailureStage::kTask, m_nReturnCode, false);
        WriteLog(L" [Error] Window closed before its task ran\n");
    }
    return false;
}

int CZelvoApp::ExitInstance() {
    m_pImage.reset();
    m_pReadBack.reset();
    // Closed here rather than with the application object, so that what the closing leaves is in
    // this run's log.
    m_tcon.Close();
    if (gpuaux::RecordCutShort()) {
        LogRecordProblem();
    }
    // The pass's own outcome stands: the flash holds what it says.
    if (gpuaux::Report().psr == gpuaux::LowPowerState::kLeftOff) {
        WriteLog(L" [Warning] PSR : " +
                 platform::FromNarrow(gpuaux::LowPowerLeftOffAdvice(gpuaux::Report().runtime)) +
                 L"\n");
    }
    WriteLog(platform::FormatW(L" Call ExitInstance, ret_value = %d\n", m_nReturnCode));
    WriteLog(L" ==[END]=========================\n\n");
    CWinApp::ExitInstance();
    return m_nReturnCode;
}

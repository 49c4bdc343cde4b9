#include "rework/tavik_app.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "gpuaux/aux_layer.h"
#include "gpuaux/aux_record.h"
#include "platform/debug_output.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "rework/rework_procedure.h"
#include "rework/update_dlg.h"

CTavikApp* CurrentTavikApp() {
    return dynamic_cast<CTavikApp*>(AfxGetApp());
}

namespace {

// Zeroed buffers; one that cannot be allocated stays null, and the rework then refuses to run.
void Allocate(ReworkImage& image, std::uint32_t size) {
    image.data.reset(new (std::nothrow) std::uint8_t[size]());
    image.readBack.reset(new (std::nothrow) std::uint8_t[size]());
}

void SayPanelNotFree() {
    const std::string problem = gpuaux::PanelLockProblem();
    TellStation(problem.empty() ? "Tavik: the panel is in use by another program; nothing was done"
                                : "Tavik: the panel's lock could not be taken (" + problem +
                                      "); nothing was done");
}

// A record that was asked for and not made is told, and the rework goes on without it.
void SayRecordProblem() {
    const std::string problem = gpuaux::RecordProblem();
    if (problem.empty()) {
        return;
    }
    const std::string line = "Tavik: " + problem;
    std::fprintf(stderr, "%s\n", line.c_str());
    platform::DebugOutput(platform::FromNarrow(line + "\n"));
}

}  // namespace

void TellStation(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    platform::DebugOutput(platform::FromNarrow(line + "\n"));
}

CTavikApp::CTavikApp() {
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
    Allocate(m_cfgImage, kConfigBufferSize);
    Allocate(m_codeImage, kCodeBufferSize);
}

CTavikApp::~CTavikApp() = default;

void CTavikApp::FreeImages() {
    for (ReworkImage* image : {&m_cfgImage, &m_codeImage}) {
        image->data.reset();
        image->readBack.reset();
    }
}

bool CTavikApp::InitInstance() {
    // The progress bar's window class must be registered before the window is created.
    platform::InitCommonControls(platform::kWin95ControlClasses);
    CUpdateCfgCodeDlg dialog;
    if (!platform::StartCom()) {
        m_nExitCode = kExitNoCom;
        return false;
    }
    const std::int32_t opened = CGPLib::InitCAPI();
    if (opened == CGPLib::kPanelNotFree) {
        // No window: a station that starts the tool unattended must not wait on one, and the
        // panel belongs to the other program until it ends.
        // The file is the holder's to write, so an earlier result stays as it is.
        SayPanelNotFree();
        m_nExitCode = kExitPanelNotFree;
        platform::EndCom();
        return false;
    }
    // Only now, with the panel this run's or reached by no program: an earlier run's "Rework
    // Pass" must not stand for a run that ends without a result of its own.
    if (const auto problem = RemoveEarlierResultFile()) {
        TellStation("Tavik: " + *problem + "; nothing was done");
        m_bResultNotRecorded = true;
        platform::EndCom();
        return false;
    }
    if (opened == CGPLib::kOk) {
        SayRecordProblem();
        m_chip.m_bOpen = 1;
        m_bTconReady = true;
    } else {
        m_chip.m_bOpen = 0;
    }
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    platform::EndCom();
    return false;
}

int CTavikApp::ExitInstance() {
    FreeImages();
    // Closed here rather than with the application object, so that what the closing leaves is
    // told while the run's streams are still there.
    m_chip.DeInitCAPI();
    if (gpuaux::RecordCutShort()) {
        SayRecordProblem();
    }
    if (gpuaux::Report().psr == gpuaux::LowPowerState::kLeftOff) {
        TellStation(std::string("Tavik: ") +
                    gpuaux::LowPowerLeftOffAdvice(gpuaux::Report().runtime));
    }
    CWinApp::ExitInstance();
    return m_bResultNotRecorded ? kExitResultNotRecorded : m_nExitCode;
}

// The images are written as they are; only what would make the rework write something other
// than the delivered bytes stops it: a resource that is missing, empty or longer than its buffer,
// or a buffer that could not be allocated.
std::int32_t CTavikApp::LoadReworkImages() {
    struct Slot {
        ReworkImage& image;
        int id;
        std::uint32_t bufferSize;
        std::int32_t length;
        const wchar_t* name;
    };
    const Slot slots[] = {
        {m_codeImage, kCodeResourceId, kCodeBufferSize, kCodeLength, L"code"},
        {m_cfgImage, kConfigResourceId, kConfigBufferSize, kConfigLength, L"configuration"},
    };
    m_strImageProblem.clear();
    for (const Slot& slot : slots) {
        const auto resource = platform::FindResourceBytes(L"REWORK", slot.id);
        const std::size_t size = resource ? resource->size : 0;
        std::wstring problem;
        if (slot.image.data == nullptr || slot.image.readBack == nullptr) {
            problem = L"no memory for the " + std::wstring(slot.name) + L" image";
        } else if (size == 0) {
            problem = L"the " + std::wstring(slot.name) + L" image is missing";
        } else if (size > slot.bufferSize) {
            problem = L"the " + std::wstring(slot.name) + L" image is too long";
        }
        if (!problem.empty()) {
            if (m_strImageProblem.empty()) {
                m_strImageProblem = problem;
            }
            continue;
        }
        std::memset(slot.image.data.get(), 0, static_cast<std::size_t>(slot.length));
        std::memset(slot.image.readBack.get(), 0, static_cast<std::size_t>(slot.length));
        slot.image.length = slot.length;
        std::memcpy(slot.image.data.get(), resource->data, size);
    }
    // Checked once the layer is open, when it is known what it reached: sample images on a real
    // panel would be firmware that nobody made.
    if (m_strImageProblem.empty() && m_bCarriesSampleImages &&
        !gpuaux::ReachesSimulatedPanelOnly()) {
        m_strImageProblem =
            L"this tavik carries the build's sample images, made up for the simulated panel";
        TellStation(
            "Tavik: this tavik carries the build's sample images, made up for the simulated "
            "panel, and writes nothing to another panel; build it with TAVIK_CONFIG_IMAGE and "
            "TAVIK_CODE_IMAGE naming the panel maker's images; nothing was erased");
    }
    return m_strImageProblem.empty() ? 0 : -2;
}

// The updater's application object: the state of its one pass, from the command line to the exit
// code, the image buffers and the connection to the TCON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/tcon_access.h"
#include "engine/updater_host.h"
#include "journal/panel_journal.h"
#include "machine/machine_hold.h"
#include "platform/app.h"
#include "updater/command_line.h"
#include "updater/failure_words.h"

class CZelvoApp : public CWinApp, public IUpdaterHost {
  public:
    CZelvoApp();
    ~CZelvoApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    std::uint32_t ParseCommand();
    ResultCode LoadVecFile(const char* path, std::int32_t kind);

    // IUpdaterHost
    CTconAccess& Tcon() override { return m_tcon; }
    std::uint16_t CommandWord() const override { return m_wCommand; }
    std::int32_t ImageKind() const override { return m_nImageKind; }
    std::uint8_t SectorCount() const override { return m_nSectorCount; }
    const std::uint8_t* ImageBuffer() const override { return m_pImage.get(); }
    std::uint8_t* ReadBackBuffer() override { return m_pReadBack.get(); }
    std::int32_t WriteLog(std::wstring line) override;
    std::int32_t ReportError(std::int32_t code, std::uint32_t step) override;
    IFlashJournal& Journal() override { return m_journal; }
    IMachineHold& Hold() override { return m_hold; }

    std::int32_t m_nReturnCode = 0;
    std::uint16_t m_wCommand = 0;
    char m_szImagePath[kImagePathBytes] = {};
    // Null when they could not be allocated; the image loader then answers RC_NO_BUFFERS.
    std::unique_ptr<std::uint8_t[]> m_pImage;
    std::unique_ptr<std::uint8_t[]> m_pReadBack;
    std::int32_t m_bImageLoaded = 0;
    std::int32_t m_bBuffersReady = 0;
    std::int32_t m_nImageKind = 0;
    std::uint8_t m_nSectorCount = 0;
    std::uint16_t m_nByteCount = 0;
    CTconAccess m_tcon;
    PanelJournal m_journal;
    MachineHold m_hold{"zelvo"};

    // The failed pass in one line of words for the window ("Failed (exit code 2): ..."); empty
    // while nothing has failed.
    std::wstring FailureText() const;

  private:
    // Names the cause of a failure at `stage`, the first one only, and writes it to the run log
    // after the line of numbers that told it.
    // `known`: the step's own words for its cause, where it has them (the loader's refusal).
    void NoteCause(FailureStage stage, ResultCode code, bool logIt, const std::string& known = {});

    std::string m_strCause;
    FailureStage m_nCauseStage = FailureStage::kTask;
    std::wstring m_strPanelOutcome;  // what a put-back made of the panel, from its run-log line

    void LogPanelNotFree();
    std::string m_imageRefusal;  // why the loader refused the image, escaped for one line
    void LogRecordProblem();
};

// The running updater's application object, or null.
CZelvoApp* CurrentZelvoApp();

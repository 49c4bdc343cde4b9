// The rework tool's application object: the chip, the two embedded images, and the TCON
// operations that the window start and the rework procedure call.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine_hold.h"
#include "platform/app.h"
#include "rework/rework_image.h"
#include "rework/tq7251x.h"

// The process exit code; the result file carries the rework's outcome for the station.
enum TavikExit : int {
    kExitPassedOrSkipped = 0,
    kExitReworkFailed = 1,
    kExitNotStarted = 2,  // the AUX layer did not open or rework mode was not acknowledged
    kExitImagesUnusable = 3,
    kExitNoCom = 4,
    kExitPanelNotFree = 5,  // another program is using the panel, or its lock could not be tried
    kExitResultNotRecorded = 6,  // Update.txt could not be removed or written
    kExitNobodyToClose = 7,      // no rework, and no window that a person could close
    kExitLowPower = 8,           // on battery below the threshold: no rework, no result file
};

inline constexpr std::int32_t kTargetFirmwareVersion = 0x134;

class CTavikApp : public CWinApp {
  public:
    CTavikApp();
    ~CTavikApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // TCON operations; each returns -1 at once while m_bTconReady is clear.
    std::int32_t SetReworkMode();
    std::int32_t ReadFirmwareVersion();
    std::int32_t ReadStatusReg(int which, std::uint8_t& value);
    std::int32_t WriteStatusRegs(const std::uint8_t* pair);
    std::int32_t EraseSector(std::uint32_t address);
    std::int32_t ProgramPage(std::uint32_t address, const std::uint8_t* page);
    std::int32_t ReadPage(std::uint32_t address, std::uint8_t* buffer);

    // Copies the embedded images into the image records: 0, -1 without an application object,
    // -2 when an image cannot be used as it is (see ImageProblem).
    std::int32_t LoadReworkImages();
    const std::wstring& ImageProblem() const { return m_strImageProblem; }

    CTQ7251X m_chip;
    bool m_bTconReady = false;
    bool m_bReworkMode = false;
    ReworkImage m_cfgImage;
    ReworkImage m_codeImage;
    int m_nExitCode = kExitNotStarted;
    MachineHold m_hold{"tavik"};
    // Set when Update.txt could not be removed or written; it outranks every other outcome, since
    // a station that reads the file would otherwise take a missing or stale record for this run's.
    bool m_bResultNotRecorded = false;
    // Set in a build whose images are the generated samples: made up for the simulated panel,
    // they are written nowhere else.
    bool m_bCarriesSampleImages = false;

  private:
    void FreeImages();
    std::wstring m_strImageProblem;
};

// The running rework tool's application object, or null.
CTavikApp* CurrentTavikApp();

// One line for whoever started the tool: on stderr, and the debugger output on Windows.
void TellStation(const std::string& line);

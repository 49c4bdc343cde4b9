// The framework's application object: one per program, constructed before the framework starts;
// the framework runs its InitInstance and ExitInstance and makes the latter's result the exit code.
#pragma once

#include <cstdint>

#include "platform/system_services.h"
#include "platform/win_types.h"

class CWinApp {
  public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Returning false ends the program at once with ExitInstance's result, without a message loop.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }

    CWnd* m_pMainWnd = nullptr;
    // Set by the constructor; the framework registers the process for a restart at start.
    std::uint32_t m_dwRestartManagerSupportFlags = 0;
};

// Restart only: no recovery, no autosave.
inline constexpr std::uint32_t AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The program's application object, or null before it is constructed and after it is destroyed.
CWinApp* AfxGetApp();

// The framework's entry: takes the process arguments, then runs the application object.
int RunApplication(int argc, char** argv);

// The resource id's icon of the program; a handle that the windows accept.
HICON LoadAppIcon(int resourceId);

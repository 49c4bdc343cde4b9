// The framework's application object: one per program, constructed before the framework starts;
// the framework runs its InitInstance and ExitInstance and makes the latter's result the exit code.
#pragma once

#include <cstdint>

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
};

// The program's application object, or null before it is constructed and after it is destroyed.
CWinApp* AfxGetApp();

// The framework's entry: takes the process arguments, then runs the application object.
int RunApplication(int argc, char** argv);

// The resource id's icon of the program; a handle that the windows accept.
HICON LoadAppIcon(int resourceId);

namespace platform {

inline constexpr std::uint32_t kWin95ControlClasses = 0xFF;

// Registers the system's common window classes (the progress bar among them) for the dialogs.
bool InitCommonControls(std::uint32_t classes);

// COM for the calling thread, where the platform has it; false when it could not be started.
bool StartCom();
void EndCom();

}  // namespace platform

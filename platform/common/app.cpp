#include <clocale>

#include "platform/app.h"
#include "platform/command_line.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp() {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

CWinApp* AfxGetApp() {
    return g_app;
}

int RunApplication(int argc, char** argv) {
    // File names and file texts use the locale's encoding, as the programs use the ANSI code page.
    std::setlocale(LC_CTYPE, "");
    platform::SetProcessArguments(argc, argv);
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    if ((app->m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) != 0) {
        platform::RegisterForRestart();
    }
    if (app->InitInstance()) {
        // Our programs end from InitInstance; a message loop would run here.
    }
    return app->ExitInstance();
}

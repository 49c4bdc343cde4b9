/*
 * Runs the rework without its dialog being shown: marks the chip open and ready itself, then
 * requires both a zero return and the passing exit code.
 */
#include "rework_pass.h"

#include "rework/rework_procedure.h"
#include "rework/tavik_app.h"
#include "rework/update_dlg.h"

bool ReworkPass() {
    CTavikApp app;
    CUpdateCfgCodeDlg window;
    if (CGPLib::InitCAPI() != CGPLib::kOk) {
        return false;
    }
    app.m_chip.m_bOpen = 1;
    app.m_bTconReady = true;
    // Images are loaded only once rework mode is set.
    const bool ready = app.SetReworkMode() == 0 && app.LoadReworkImages() == 0;
    app.ReadFirmwareVersion();
    const bool ran = ready && RunRework(&window) == 0;
    return ran && app.m_nExitCode == kExitPassedOrSkipped;
}

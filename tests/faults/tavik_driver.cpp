/*
 * Takes the rework tool's steps in order on a local application object, then reads back the result
 * file they wrote.
 */
#include "tavik_driver.h"

#include <filesystem>

#include "rework/rework_procedure.h"
#include "rework/tavik_app.h"
#include "rework/update_dlg.h"
#include "sim_panel_file.h"
#include "sweep_panel.h"

namespace faults {

TavikRun RunTavik() {
    std::filesystem::remove("Update.txt");
    const std::uint64_t start = TransactionsMade();
    TavikRun run{false, {}, 0};
    {
        CTavikApp app;
        CUpdateCfgCodeDlg window;
        if (CGPLib::InitCAPI() != CGPLib::kOk) {
            // Without the layer the run ends here, with an empty result and calls left at 0.
            return run;
        }
        app.m_chip.m_bOpen = 1;
        app.m_bTconReady = true;
        if (app.SetReworkMode() == 0) {
            run.started = true;
            app.m_bReworkMode = true;
            const bool loaded = app.LoadReworkImages() == 0;
            // Read even when the images failed to load, though that failure decides the record
            // whatever the version.
            const std::int32_t version = app.ReadFirmwareVersion();
            if (!loaded) {
                WriteResultFile(L"Rework Fail\n", kTargetFirmwareVersion);
            } else if (version < kTargetFirmwareVersion) {
                RunRework(&window);
            } else {
                WriteResultFile(L"Rework Skip - Lastest Firmware\n", 0x13);
            }
        }
    }  // the application object closes the layer, as at the end of the process
    // Counted after the scope ends, so AUX calls made while the layer closes are included.
    run.calls = TransactionsMade() - start;
    run.result = testsupport::ReadFileText("Update.txt");
    return run;
}

}  // namespace faults

/*
 * Runs the panel helper, looked up beside the module that holds the address of `anchor`, and
 * passes its exit code back to the caller.
 */
#include "tests/sim/helper_process.h"

#include "platform/module.h"
#include "platform/process.h"

namespace tcon_sim::testing {

int RunPanelHelper(const PanelFolder& folder, const std::string& ending) {
    static const int anchor = 0;
    const auto helper = platform::ModuleDirectory(&anchor) / SIM_PANEL_HELPER_NAME;
    const auto output = folder / "helper-output.txt";
    return platform::RunProcess(helper, {folder.PanelFile().string(), ending}, output, output);
}

}  // namespace tcon_sim::testing

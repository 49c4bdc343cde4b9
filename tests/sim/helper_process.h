// The second process of the tests that need one: sim_panel_helper, run on a folder's panel file.
#pragma once

#include <string>

#include "tests/sim/panel_folder.h"

namespace tcon_sim::testing {

// Runs the helper on the folder's panel file with `ending` ("close" or "abandon"); its output goes
// to helper-output.txt in the folder. Returns its exit code.
int RunPanelHelper(const PanelFolder& folder, const std::string& ending);

}  // namespace tcon_sim::testing

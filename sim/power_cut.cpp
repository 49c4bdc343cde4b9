/*
 * Ends the process through the platform layer, handing it kPowerCutExitCode.
 */
#include "sim/power_cut.h"

#include "platform/process.h"

namespace tcon_sim {

void CutPower() {
    platform::EndProcessNow(kPowerCutExitCode);
}

}  // namespace tcon_sim

#include "sim/power_cut.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tcon_sim {

void CutPower() {
#ifdef _WIN32
    // _Exit would still run every library's detach handler, and with it our own destructors.
    TerminateProcess(GetCurrentProcess(), kPowerCutExitCode);
#endif
    std::_Exit(kPowerCutExitCode);
}

}  // namespace tcon_sim

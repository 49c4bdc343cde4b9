// The causes of a failure that every program of ours can meet, told in the same words by each:
// tconctl on its failure line, zelvo in its window and run log, tavik in its status line. A person
// who meets one cause in two programs must not read two different stories.
#pragma once

#include <string>

#include "gpuaux/aux_layer.h"

namespace gpuaux {

// The graphics runtime (or, on Linux, the kernel's DP AUX device) refused a transaction for want
// of rights: the runtime makes no AUX write for a program without administrator rights.
bool RefusedForWantOfRights(const LayerReport& report);
// What to do about it: on Windows "run it from an administrator prompt", on Linux "run it as root".
std::string WantOfRightsAdvice();

// Why no panel can be reached on this machine, when the control library below can tell (the
// library over the kernel's DP AUX devices names the kernel option or device that is missing);
// empty when it cannot, or when a panel is reachable.
std::string NoPanelReachableCause();

// Whether the control library the layer loads is the one over the kernel's DP AUX devices.
bool ControlLibraryReportsDevices();

// The opening's failures that are not the panel's: another program holds it, its lock could not be
// taken, no runtime serves this GPU, no output is the built-in panel. Empty for any other code.
std::string OpeningFailureCause(int layerCode);
// The same for a program that holds no layer code (the class form), from the opening's record:
// the outputs it saw and took none of, or no runtime at all.
std::string OpeningFailureCause(const LayerReport& report);

}  // namespace gpuaux

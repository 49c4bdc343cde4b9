// What the AUX layer's latest opening found and what the graphics runtime last refused, told in
// words: which output was taken for the panel, why none was, Panel Self Refresh, and the runtime's
// own result with its name.
#pragma once

#include <string>

#include "gpuaux/aux_layer.h"

// "adapter 0, output 1"; through AMD's library "adapter 3, display 1".
std::string PanelOutputText(const gpuaux::LayerReport& report);
// "Intel control library", "AMD display library".
std::string RuntimeText(const gpuaux::LayerReport& report);
// "intel-control-library", "amd-display-library", for the JSON form.
const char* RuntimeKey(gpuaux::RuntimeKind runtime);

// What the runtime pauses for the panel, by the runtime's own name for it: Panel Self Refresh
// through Intel's, the low-power features (firmware-update mode) through AMD's.
std::string LowPowerLabel(const gpuaux::LayerReport& report);
std::string LowPowerText(const gpuaux::LayerReport& report);

// The outputs the opening looked at, one line each under a heading; for a person to see why no
// output, or more than one, was taken for the panel.
std::string OutputsTable(const gpuaux::LayerReport& report);

// What became of Panel Self Refresh: "off while the panel is in use, on again afterwards".
std::string PsrText(gpuaux::PsrState state);
// "switched_off" and the like, for the JSON form.
const char* PsrKey(gpuaux::PsrState state);

// "ctlAUXAccess returned 0x48000014 (CTL_RESULT_ERROR_AUX_TIMEOUT)"; through AMD's library
// "ADL2_Display_NativeAUXChannel_Access returned 0 (ADL_OK), AUX status 3
// (ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT)"; empty when the runtime has not failed since the
// opening.
std::string RuntimeFailureText(const gpuaux::LayerReport& report);

// True when the runtime refused for want of administrator rights.
bool NeedsAdministrator(const gpuaux::LayerReport& report);

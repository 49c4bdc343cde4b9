// What the AUX layer's latest opening found and what the graphics runtime last refused, told in
// words: which output was taken for the panel, why none was, the panel's low-power features, and
// the runtime's own result with its name. Every runtime-specific word comes from the runtime's
// facts, so nothing here knows which runtime it is.
#pragma once

#include <string>

#include "gpuaux/aux_layer.h"

// "adapter 0, output 1"; in the words of a runtime that calls outputs displays "adapter 3,
// display 1".
std::string PanelOutputText(const gpuaux::LayerReport& report);
// "Intel control library", "AMD display library".
std::string RuntimeText(const gpuaux::LayerReport& report);
// "intel-control-library", "amd-display-library", for the JSON form; "none" for none.
const char* RuntimeKey(const gpuaux::RuntimeFacts* runtime);

// What the runtime pauses for the panel, by the runtime's own name for it ("Panel Self Refresh",
// "Low-power features"), and what became of it ("off while tconctl runs, on again when it ends").
std::string LowPowerLabel(const gpuaux::LayerReport& report);
std::string LowPowerText(const gpuaux::LayerReport& report);
// Whether what became of it may make transfers fail, so that a person hears of it at the opening.
bool LowPowerWorthTelling(const gpuaux::LayerReport& report);

// The outputs the opening looked at, one line each under a heading; for a person to see why no
// output, or more than one, was taken for the panel.
std::string OutputsTable(const gpuaux::LayerReport& report);

// "switched_off" and the like, for the JSON form.
const char* PsrKey(gpuaux::LowPowerState state);

// "ctlAUXAccess returned 0x48000014 (CTL_RESULT_ERROR_AUX_TIMEOUT)"; through AMD's library
// "ADL2_Display_NativeAUXChannel_Access returned 0 (ADL_OK), AUX status 3
// (ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT)"; empty when the runtime has not failed since the
// opening.
std::string RuntimeFailureText(const gpuaux::LayerReport& report);

// True when the runtime refused for want of rights (report.rights says whose).
bool NeedsAdministrator(const gpuaux::LayerReport& report);

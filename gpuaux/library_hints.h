// Entry points that a library of our own may export beside a runtime's contract, to tell the layer
// what a graphics driver's runtime has no way to: the simulated panel names the lock and the
// folder of the panel it serves, and the library over the kernel's DP AUX devices reports them,
// the kernel's last refusal and the panel's EDID. A driver's runtime exports none of them, and
// every one is optional: the layer asks a runtime for them through the seam
// (GraphicsRuntime::OptionalEntry), whichever runtime's module holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linuxaux/report_api.h"
#include "platform/exports.h"

extern "C" {
// Names the lock that keeps other programs off the panel the library serves, where the layer
// otherwise takes the machine's one lock. It writes the name and a NUL into `buffer` when
// `capacity` has room for both, and returns the name's length; 0 means the panel lives in the
// calling process alone, so no other program can reach it.
using PfnPanelLockName = std::uint32_t(PLATFORM_CDECL*)(char* buffer, std::uint32_t capacity);
// Names the folder where the programs keep what must outlive a run for the panel the library
// serves, where they otherwise use the machine's folder. Written and returned as panelLockName;
// 0 means the machine's folder.
using PfnPanelStateFolder = std::uint32_t(PLATFORM_CDECL*)(char* buffer, std::uint32_t capacity);
// The EDID of one of the library's outputs, by the handle the library handed out for it, as the
// kernel holds it for the output's connector: written into `buffer` when `capacity` holds it, its
// length returned either way; 0 when the library has none for it.
using PfnOutputEdid = std::uint32_t(PLATFORM_CDECL*)(void* output, std::uint8_t* buffer,
                                                     std::uint32_t capacity);
}

inline constexpr const char* kPanelLockNameName = "panelLockName";
inline constexpr const char* kPanelStateFolderName = "panelStateFolder";
inline constexpr const char* kOutputEdidName = "outputEdid";

namespace gpuaux {

// Each one asks the entry point it is given (null: the library has none) and answers none when
// the library has nothing to tell or tells it in a way that cannot be taken.
std::optional<std::string> DeviceReportFrom(void* entry);
std::optional<std::string> KernelErrorFrom(void* entry);
std::optional<std::vector<std::uint8_t>> OutputEdidFrom(void* entry, void* output);

}  // namespace gpuaux

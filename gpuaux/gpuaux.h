// The GPU AUX access layer: opens the graphics control library, picks the panel's output and moves
// at most 16 bytes per native AUX transaction. It knows nothing of what sits behind the DPCD
// addresses it is given.
#pragma once

#include <cstdint>

#include "gpuaux/gp_lib.h"
#include "gpuaux/gpuaux_export.h"

extern "C" {

// 0 = open; 2 = a handle list could not be allocated; 3 = the library could not be loaded or
// started, or it reported no adapter; 4 = the panel's output could not be enumerated; 7 = another
// program is using the panel; 8 = the panel's lock could not be tried. With 7 and 8 the library
// was not started.
GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_InitCAPI();

// Releases whatever an opening left; always 0.
GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_DeInitCAPI();

// direction: 0 = read into buffer, 1 = write from buffer. 0 = done; 5 = length over 16; 6 = the
// layer is not open, the transaction failed, or the arguments cannot describe a transaction.
GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_NativeAuxCAPI(std::int32_t direction,
                                                         std::uint32_t address, std::uint8_t length,
                                                         std::uint8_t* buffer);
}

// Result values of the free functions.
inline constexpr std::int32_t kGpuOk = 0;
inline constexpr std::int32_t kGpuNoMemory = 2;
inline constexpr std::int32_t kGpuNoDevice = 3;
inline constexpr std::int32_t kGpuNoOutput = 4;
inline constexpr std::int32_t kGpuBadLength = 5;
inline constexpr std::int32_t kGpuAuxFailed = 6;
inline constexpr std::int32_t kGpuPanelInUse = 7;
inline constexpr std::int32_t kGpuPanelLockFailed = 8;

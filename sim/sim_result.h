// The simulator's own failure codes; callers only tell success from failure, the values help a
// person reading a log.
#pragma once

#include "gpuaux/control_lib_api.h"

namespace tcon_sim {

inline constexpr CtlResult kSimErrorGeneric = 0x40000001;
inline constexpr CtlResult kSimErrorInvalidArgument = 0x40000002;
inline constexpr CtlResult kSimErrorInvalidHandle = 0x40000003;  // also: not initialised
inline constexpr CtlResult kSimErrorNoPanel = 0x40000004;        // nothing behind this output

}  // namespace tcon_sim

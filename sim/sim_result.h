// The simulator's own failure codes; callers only tell success from failure, the values help a
// person reading a log.
#pragma once

#include "sim/ctl_records.h"

namespace tcon_sim {

inline constexpr ctl::Result kSimErrorGeneric = 0x40000001;
inline constexpr ctl::Result kSimErrorInvalidArgument = 0x40000002;
inline constexpr ctl::Result kSimErrorInvalidHandle = 0x40000003;  // also: not initialised
inline constexpr ctl::Result kSimErrorNoPanel = 0x40000004;        // nothing behind this output

}  // namespace tcon_sim

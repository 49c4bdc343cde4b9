// What ctlGetDeviceProperties says of a simulated adapter: an Intel integrated graphics device
// first, as on the notebooks the tools are for, and discrete ones after it. The numbers are
// plausible, not any real product's, and the name says that the adapter is simulated.
#pragma once

#include <cstdint>

#include "sim/ctl_records.h"

namespace tcon_sim {

// Fills the fields that the record's version holds; the caller has checked size and version.
// Returns false when the caller's buffer for the adapter id is too small for one.
bool FillDeviceProperties(std::uint32_t adapterIndex, ctl::DeviceProperties& properties);

}  // namespace tcon_sim

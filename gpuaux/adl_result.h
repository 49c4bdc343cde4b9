// AMD's display library's result values and AUX status values with the names its public headers
// give them (adl_defines.h, and oem_structures.h for the AUX status), so that a failure can be
// looked up there.
#pragma once

#include <cstdint>

namespace gpuaux {

// "ADL_ERR_NOT_SUPPORTED"; null for a value this table does not know.
const char* AdlResultName(std::int32_t result);
// "ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT"; null for a value this table does not know.
const char* AdlAuxStatusName(std::int32_t status);

}  // namespace gpuaux

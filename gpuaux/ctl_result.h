// The runtime's result values that the layer and the people reading its failures meet, with the
// names the runtime's public header gives them, so that a failure can be looked up there.
#pragma once

#include <cstdint>

namespace gpuaux {

enum CtlResultValue : std::uint32_t {
    kCtlSuccess = 0x00000000,
    kCtlNotInitialized = 0x40000001,
    kCtlInsufficientPermissions = 0x40000006,
    kCtlUninitialized = 0x40000008,
    kCtlUnsupportedVersion = 0x40000009,
    kCtlUnsupportedFeature = 0x4000000a,
    kCtlInvalidArgument = 0x4000000b,
    kCtlInvalidNullHandle = 0x4000000d,
    kCtlInvalidNullPointer = 0x4000000e,
    kCtlInvalidSize = 0x4000000f,
    kCtlUnsupportedSize = 0x40000010,
    kCtlDataRead = 0x40000012,
    kCtlKmdCall = 0x40000017,
    kCtlInvalidOperationType = 0x4000001a,
    kCtlUnknown = 0x4000ffff,
    kCtlInvalidAuxAccessFlag = 0x48000001,
    kCtlDisplayNotAttached = 0x48000003,
    kCtlDisplayNotActive = 0x48000004,
    kCtlInvalidPowerFeatureFlag = 0x48000005,
    kCtlAuxDefer = 0x48000013,
    kCtlAuxTimeout = 0x48000014,
};

// "CTL_RESULT_ERROR_AUX_TIMEOUT"; null for a value this table does not know.
const char* CtlResultName(std::uint32_t result);

}  // namespace gpuaux

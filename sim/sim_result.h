// The runtime's result values for the failures the simulated library shows, under its own names:
// a caller that reads a value finds in the runtime's header what that value means there.
#pragma once

#include "sim/ctl_records.h"

namespace tcon_sim {

// The last caller's close answers success; every earlier one this, and the runtime's loader keeps
// the library loaded for the callers still open.
inline constexpr ctl::Result kCtlSuccessStillOpenByAnotherCaller = 0x00000001;
inline constexpr ctl::Result kCtlErrorOutOfHostMemory = 0x40000004;
inline constexpr ctl::Result kCtlErrorInsufficientPermissions = 0x40000006;
inline constexpr ctl::Result kCtlErrorUninitialized = 0x40000008;
inline constexpr ctl::Result kCtlErrorUnsupportedFeature = 0x4000000a;
inline constexpr ctl::Result kCtlErrorUnsupportedVersion = 0x40000009;
inline constexpr ctl::Result kCtlErrorInvalidArgument = 0x4000000b;
inline constexpr ctl::Result kCtlErrorInvalidApiHandle = 0x4000000c;
inline constexpr ctl::Result kCtlErrorInvalidNullHandle = 0x4000000d;
inline constexpr ctl::Result kCtlErrorInvalidNullPointer = 0x4000000e;
inline constexpr ctl::Result kCtlErrorInvalidSize = 0x4000000f;
inline constexpr ctl::Result kCtlErrorDataRead = 0x40000012;  // the panel file cannot be used
inline constexpr ctl::Result kCtlErrorKmdCall = 0x40000017;   // a failure injected by a test
inline constexpr ctl::Result kCtlErrorInvalidOperationType = 0x4000001a;
// A handle that is not null but is no live one: the runtime's results for an adapter and an
// output whose operating-system object is gone.
inline constexpr ctl::Result kCtlErrorNullOsAdapterHandle = 0x4000001c;
inline constexpr ctl::Result kCtlErrorNullOsDisplayOutputHandle = 0x4000001d;
inline constexpr ctl::Result kCtlErrorUnknown = 0x4000ffff;
inline constexpr ctl::Result kCtlErrorInvalidAuxAccessFlag = 0x48000001;
inline constexpr ctl::Result kCtlErrorDisplayNotAttached = 0x48000003;
inline constexpr ctl::Result kCtlErrorDisplayNotActive = 0x48000004;
inline constexpr ctl::Result kCtlErrorInvalidPowerFeatureFlag = 0x48000005;
inline constexpr ctl::Result kCtlErrorAuxDefer = 0x48000013;
inline constexpr ctl::Result kCtlErrorAuxTimeout = 0x48000014;
inline constexpr ctl::Result kCtlErrorI2cAuxUnsuccessful = 0x48000017;  // no I2C acknowledgement

}  // namespace tcon_sim

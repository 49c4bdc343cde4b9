// Our own declarations of the GPU control library's records and entry points, as far as the AUX
// layer uses them. Field order and sizes follow the runtime's ABI; the static_asserts pin them so
// that a change of compiler or packing cannot silently shift a field the runtime reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exports.h"

#define CTL_APICALL PLATFORM_CDECL
#define CTL_EXPORT PLATFORM_EXPORT

extern "C" {

using CtlResult = std::uint32_t;
inline constexpr CtlResult kCtlResultSuccess = 0;

// Opaque handles; the layer never looks behind them.
struct CtlApiObject;
struct CtlDeviceAdapterObject;
struct CtlDisplayOutputObject;
using CtlApiHandle = CtlApiObject*;
using CtlDeviceAdapterHandle = CtlDeviceAdapterObject*;
using CtlDisplayOutputHandle = CtlDisplayOutputObject*;

// An application id in the layout of a GUID; all zeros asks the runtime for its default.
struct CtlApplicationId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

struct CtlInitArgs {
    std::uint32_t size;              // 36
    std::uint8_t version;            // 0
    std::uint32_t appVersion;        // major << 16 | minor
    std::uint32_t flags;             // 0
    std::uint32_t supportedVersion;  // filled in by the library
    CtlApplicationId applicationId;  // zero: the default
};

inline constexpr std::uint32_t kCtlAppVersion = 0x00010000;

enum CtlAuxOperation : std::int32_t {
    kCtlAuxRead = 1,
    kCtlAuxWrite = 2,
};

enum CtlAuxFlags : std::uint32_t {
    kCtlAuxNative = 1,  // as opposed to I2C over AUX
};

inline constexpr std::size_t kCtlAuxMaxData = 132;

struct CtlAuxAccessArgs {
    std::uint32_t size;  // 176
    std::uint8_t version;
    std::int32_t opType;
    std::uint32_t flags;
    std::uint32_t address;
    std::uint64_t rad;  // relative address of a branch device
    std::uint32_t portId;
    std::uint32_t dataSize;  // in: bytes to move; out (read): bytes returned
    std::uint8_t data[kCtlAuxMaxData];
};

static_assert(offsetof(CtlInitArgs, size) == 0);
static_assert(offsetof(CtlInitArgs, version) == 4);
static_assert(offsetof(CtlInitArgs, appVersion) == 8);
static_assert(offsetof(CtlInitArgs, flags) == 12);
static_assert(offsetof(CtlInitArgs, supportedVersion) == 16);
static_assert(offsetof(CtlInitArgs, applicationId) == 20);
static_assert(sizeof(CtlApplicationId) == 16);
static_assert(sizeof(CtlInitArgs) == 36);

static_assert(offsetof(CtlAuxAccessArgs, size) == 0);
static_assert(offsetof(CtlAuxAccessArgs, version) == 4);
static_assert(offsetof(CtlAuxAccessArgs, opType) == 8);
static_assert(offsetof(CtlAuxAccessArgs, flags) == 12);
static_assert(offsetof(CtlAuxAccessArgs, address) == 16);
static_assert(offsetof(CtlAuxAccessArgs, rad) == 24);
static_assert(sizeof(CtlAuxAccessArgs::rad) == 8);
static_assert(offsetof(CtlAuxAccessArgs, portId) == 32);
static_assert(offsetof(CtlAuxAccessArgs, dataSize) == 36);
static_assert(offsetof(CtlAuxAccessArgs, data) == 40);
static_assert(sizeof(CtlAuxAccessArgs::data) == 132);
static_assert(sizeof(CtlAuxAccessArgs) == 176);
static_assert(alignof(CtlAuxAccessArgs) == 8);

// Entry point types. The layer looks each one up by these names before every call.
using PfnCtlInit = CtlResult(CTL_APICALL*)(CtlInitArgs* args, CtlApiHandle* apiHandle);
using PfnCtlEnumerateDevices = CtlResult(CTL_APICALL*)(CtlApiHandle apiHandle, std::uint32_t* count,
                                                       CtlDeviceAdapterHandle* devices);
using PfnCtlEnumerateDisplayOutputs = CtlResult(CTL_APICALL*)(CtlDeviceAdapterHandle device,
                                                              std::uint32_t* count,
                                                              CtlDisplayOutputHandle* outputs);
using PfnCtlAUXAccess = CtlResult(CTL_APICALL*)(CtlDisplayOutputHandle output,
                                                CtlAuxAccessArgs* args);
using PfnCtlClose = CtlResult(CTL_APICALL*)(CtlApiHandle apiHandle);

}  // extern "C"

inline constexpr const char* kCtlInitName = "ctlInit";
inline constexpr const char* kCtlEnumerateDevicesName = "ctlEnumerateDevices";
inline constexpr const char* kCtlEnumerateDisplayOutputsName = "ctlEnumerateDisplayOutputs";
inline constexpr const char* kCtlAUXAccessName = "ctlAUXAccess";
inline constexpr const char* kCtlCloseName = "ctlClose";

// Not an entry point of the graphics driver's library, which does not have it: a control library
// of our own may export it to name the lock that keeps other programs off the panel it serves,
// where the layer otherwise takes the machine's one lock. It writes the name and a NUL into
// `buffer` when `capacity` has room for both, and returns the name's length; 0 means the panel
// lives in the calling process alone, so no other program can reach it.
extern "C" {
using PfnPanelLockName = std::uint32_t(CTL_APICALL*)(char* buffer, std::uint32_t capacity);
}
inline constexpr const char* kPanelLockNameName = "panelLockName";

// The runtime's base name; the platform layer turns it into the file name of a shared library.
inline constexpr const char* kControlLibBaseName = "ControlLib";

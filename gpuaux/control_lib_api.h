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
    kCtlAuxNative = 1,                  // as opposed to I2C over AUX
    kCtlAuxI2c = 2,                     // I2C over AUX, the I2C transaction ended by a stop
    kCtlAuxI2cMiddleOfTransaction = 4,  // I2C over AUX, kept open for the next transaction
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

// The runtime has no output type of its own for an embedded DisplayPort panel: the panel is a
// DisplayPort output whose encoder says it is internal.
enum CtlDisplayOutputType : std::int32_t {
    kCtlOutputInvalid = 0,
    kCtlOutputDisplayPort = 1,
    kCtlOutputHdmi = 2,
    kCtlOutputDvi = 3,
    kCtlOutputMipi = 4,
    kCtlOutputCrt = 5,
};

inline constexpr std::uint32_t kCtlDisplayActive = 1u << 0;
inline constexpr std::uint32_t kCtlDisplayAttached = 1u << 1;
inline constexpr std::uint32_t kCtlEncoderInternalDisplay = 1u << 0;

// The operating system's id of a display encoder: a number on Windows, a pointer and a size
// elsewhere; the layer only needs its room.
union CtlOsEncoderId {
    std::uint32_t windowsId;
    struct {
        void* data;
        std::uint32_t size;
    } otherId;
};

struct CtlRevision {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint8_t revision;
};

struct CtlDisplayTiming {
    std::uint32_t size;
    std::uint8_t version;
    std::uint64_t pixelClock;
    std::uint32_t hActive, vActive, hTotal, vTotal, hBlank, vBlank, hSync, vSync;
    float refreshRate;
    std::int32_t signalStandard;
    std::uint8_t vicId;
};

struct CtlDisplayProperties {
    std::uint32_t size;  // 200
    std::uint8_t version;
    CtlOsEncoderId osEncoderId;
    std::int32_t type;  // CtlDisplayOutputType
    std::int32_t muxType;
    std::int32_t protocolConverterOutput;
    CtlRevision supportedSpec;
    std::uint32_t outputBpcFlags;
    std::uint32_t protocolConverterType;
    std::uint32_t displayConfigFlags;  // kCtlDisplayActive, kCtlDisplayAttached
    std::uint32_t featureEnabledFlags;
    std::uint32_t featureSupportedFlags;
    std::uint32_t advancedFeatureEnabledFlags;
    std::uint32_t advancedFeatureSupportedFlags;
    CtlDisplayTiming timing;
    std::uint32_t reserved[16];
};

struct CtlEncoderProperties {
    std::uint32_t size;  // 112
    std::uint8_t version;
    CtlOsEncoderId osEncoderId;
    std::int32_t type;
    bool onBoardProtocolConverterPresent;
    CtlRevision supportedSpec;
    std::uint32_t outputBpcFlags;
    std::uint32_t encoderConfigFlags;  // kCtlEncoderInternalDisplay
    std::uint32_t featureSupportedFlags;
    std::uint32_t advancedFeatureSupportedFlags;
    std::uint32_t reserved[16];
};

inline constexpr std::uint32_t kCtlPowerFeaturePsr = 1u << 1;
inline constexpr std::int32_t kCtlPowerPlanBalanced = 0;
inline constexpr std::int32_t kCtlPowerSourceDc = 1;
// Version 1 of the settings record reads and sets one output's setting; version 0 would set every
// output of the adapter.
inline constexpr std::uint8_t kCtlPowerSettingsPerOutput = 1;

// The largest member of the runtime's feature-specific union is its low-refresh-rate record.
struct CtlPowerFeatureData {
    std::uint32_t size;
    std::uint8_t version;
    std::uint8_t bytes[15];
};

struct CtlPowerSettings {
    std::uint32_t size;  // 44
    std::uint8_t version;
    std::int32_t plan;
    std::uint32_t feature;  // kCtlPowerFeaturePsr
    bool enable;
    CtlPowerFeatureData featureData;
    std::int32_t powerSource;
};

static_assert(sizeof(CtlOsEncoderId) == 2 * sizeof(void*));
static_assert(sizeof(CtlRevision) == 3);
static_assert(sizeof(CtlDisplayTiming) == 64);
static_assert(offsetof(CtlDisplayTiming, refreshRate) == 48);
static_assert(offsetof(CtlDisplayTiming, vicId) == 56);
static_assert(offsetof(CtlDisplayProperties, osEncoderId) == 8);
static_assert(offsetof(CtlDisplayProperties, type) == 24);
static_assert(offsetof(CtlDisplayProperties, supportedSpec) == 36);
static_assert(offsetof(CtlDisplayProperties, outputBpcFlags) == 40);
static_assert(offsetof(CtlDisplayProperties, displayConfigFlags) == 48);
static_assert(offsetof(CtlDisplayProperties, featureEnabledFlags) == 52);
static_assert(offsetof(CtlDisplayProperties, timing) == 72);
static_assert(offsetof(CtlDisplayProperties, reserved) == 136);
static_assert(sizeof(CtlDisplayProperties) == 200);
static_assert(offsetof(CtlEncoderProperties, type) == 24);
static_assert(offsetof(CtlEncoderProperties, onBoardProtocolConverterPresent) == 28);
static_assert(offsetof(CtlEncoderProperties, supportedSpec) == 29);
static_assert(offsetof(CtlEncoderProperties, outputBpcFlags) == 32);
static_assert(offsetof(CtlEncoderProperties, encoderConfigFlags) == 36);
static_assert(offsetof(CtlEncoderProperties, reserved) == 48);
static_assert(sizeof(CtlEncoderProperties) == 112);
static_assert(sizeof(CtlPowerFeatureData) == 20);
static_assert(offsetof(CtlPowerSettings, plan) == 8);
static_assert(offsetof(CtlPowerSettings, feature) == 12);
static_assert(offsetof(CtlPowerSettings, enable) == 16);
static_assert(offsetof(CtlPowerSettings, featureData) == 20);
static_assert(offsetof(CtlPowerSettings, powerSource) == 40);
static_assert(sizeof(CtlPowerSettings) == 44);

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
using PfnCtlGetDisplayProperties = CtlResult(CTL_APICALL*)(CtlDisplayOutputHandle output,
                                                           CtlDisplayProperties* properties);
using PfnCtlGetEncoderProperties = CtlResult(CTL_APICALL*)(CtlDisplayOutputHandle output,
                                                           CtlEncoderProperties* properties);
using PfnCtlPowerSetting = CtlResult(CTL_APICALL*)(CtlDisplayOutputHandle output,
                                                   CtlPowerSettings* settings);

}  // extern "C"

inline constexpr const char* kCtlInitName = "ctlInit";
inline constexpr const char* kCtlEnumerateDevicesName = "ctlEnumerateDevices";
inline constexpr const char* kCtlEnumerateDisplayOutputsName = "ctlEnumerateDisplayOutputs";
inline constexpr const char* kCtlAUXAccessName = "ctlAUXAccess";
inline constexpr const char* kCtlCloseName = "ctlClose";
inline constexpr const char* kCtlGetDisplayPropertiesName = "ctlGetDisplayProperties";
// The runtime's own spelling.
inline constexpr const char* kCtlGetEncoderPropertiesName = "ctlGetAdaperDisplayEncoderProperties";
inline constexpr const char* kCtlGetPowerSettingName = "ctlGetPowerOptimizationSetting";
inline constexpr const char* kCtlSetPowerSettingName = "ctlSetPowerOptimizationSetting";

// The runtime's base name; the platform layer turns it into the file name of a shared library.
inline constexpr const char* kControlLibBaseName = "ControlLib";

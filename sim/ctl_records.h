// The simulated control library's own declarations of the records and handles that cross its
// entry points, written from the runtime's published layout and not taken from the AUX layer's
// header: a model that shared the layer's declarations would accept whatever the layer got wrong.
// Every record is checked as the runtime checks it, by the size the caller puts in front.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exports.h"

namespace tcon_sim::ctl {

using Result = std::uint32_t;
inline constexpr Result kSuccess = 0;

struct ApiObject;
struct AdapterObject;
struct OutputObject;
using ApiHandle = ApiObject*;
using AdapterHandle = AdapterObject*;
using OutputHandle = OutputObject*;

// A 16-byte application id in the layout of a GUID; all zeros asks for the default.
struct ApplicationId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

struct InitRecord {
    std::uint32_t size;
    std::uint8_t version;
    std::uint32_t appVersion;
    std::uint32_t flags;
    std::uint32_t supportedVersion;  // written by the library
    ApplicationId applicationId;
};

inline constexpr std::uint32_t kInitRecordSize = 36;
inline constexpr std::uint32_t kAppVersion = 0x00010000;  // 1.0, the version the library speaks

enum AuxOperation : std::int32_t { kAuxRead = 1, kAuxWrite = 2 };
inline constexpr std::uint32_t kAuxNative = 1u << 0;
// I2C over AUX: a transaction that ends with a stop, and one that keeps the I2C transaction open
// ("middle of transaction") for the next.
inline constexpr std::uint32_t kAuxI2c = 1u << 1;
inline constexpr std::uint32_t kAuxI2cMiddle = 1u << 2;
inline constexpr std::size_t kAuxMaxData = 132;

struct AuxRecord {
    std::uint32_t size;
    std::uint8_t version;
    std::int32_t operation;
    std::uint32_t flags;
    std::uint32_t address;
    std::uint64_t branchAddress;
    std::uint32_t portId;
    std::uint32_t dataSize;
    std::uint8_t data[kAuxMaxData];
};

inline constexpr std::uint32_t kAuxRecordSize = 176;

// I2C through the display's own bus, addressed by the display output; the address is the 8-bit
// form, and the offset the index written before the data.
inline constexpr std::size_t kI2cMaxData = 128;
struct I2cRecord {
    std::uint32_t size;
    std::uint8_t version;
    std::uint32_t dataSize;
    std::uint32_t address;
    std::int32_t operation;
    std::uint32_t offset;
    std::uint32_t flags;
    std::uint64_t branchAddress;
    std::uint8_t data[kI2cMaxData];
};
inline constexpr std::uint32_t kI2cRecordSize = 168;

// A loader's choice of runtime; the simulated library serves the one panel whatever it says.
struct RuntimePathRecord {
    std::uint32_t size;
    std::uint8_t version;
    ApplicationId unlockId;
    wchar_t* runtimePath;
    std::uint16_t deviceId;
    std::uint8_t revisionId;
};

struct I2cPinPairObject;
using I2cPinPairHandle = I2cPinPairObject*;

static_assert(offsetof(InitRecord, version) == 4);
static_assert(offsetof(InitRecord, appVersion) == 8);
static_assert(offsetof(InitRecord, flags) == 12);
static_assert(offsetof(InitRecord, supportedVersion) == 16);
static_assert(offsetof(InitRecord, applicationId) == 20);
static_assert(sizeof(InitRecord) == kInitRecordSize);

static_assert(offsetof(AuxRecord, version) == 4);
static_assert(offsetof(AuxRecord, operation) == 8);
static_assert(offsetof(AuxRecord, flags) == 12);
static_assert(offsetof(AuxRecord, address) == 16);
static_assert(offsetof(AuxRecord, branchAddress) == 24);
static_assert(offsetof(AuxRecord, portId) == 32);
static_assert(offsetof(AuxRecord, dataSize) == 36);
static_assert(offsetof(AuxRecord, data) == 40);

static_assert(offsetof(I2cRecord, dataSize) == 8);
static_assert(offsetof(I2cRecord, address) == 12);
static_assert(offsetof(I2cRecord, operation) == 16);
static_assert(offsetof(I2cRecord, offset) == 20);
static_assert(offsetof(I2cRecord, flags) == 24);
static_assert(offsetof(I2cRecord, branchAddress) == 32);
static_assert(offsetof(I2cRecord, data) == 40);
static_assert(sizeof(I2cRecord) == kI2cRecordSize);
static_assert(offsetof(RuntimePathRecord, unlockId) == 8);
static_assert(offsetof(RuntimePathRecord, runtimePath) == 24);
static_assert(sizeof(AuxRecord) == kAuxRecordSize);
static_assert(alignof(AuxRecord) == 8);

enum OutputType : std::int32_t { kOutputDisplayPort = 1, kOutputHdmi = 2 };
inline constexpr std::uint32_t kConfigActive = 1u << 0;
inline constexpr std::uint32_t kConfigAttached = 1u << 1;
inline constexpr std::uint32_t kEncoderInternal = 1u << 0;

// Both property records start alike: size, version, then the operating system's encoder id
// (a 32-bit number on Windows, a pointer and a size elsewhere), then the output type.
struct EncoderId {
    union {
        std::uint32_t windows;
        struct {
            void* pointer;
            std::uint32_t size;
        } other;
    };
};

struct DisplayProperties {
    std::uint32_t size;
    std::uint8_t version;
    EncoderId encoderId;
    std::int32_t type;
    std::int32_t mux;
    std::int32_t converterOutput;
    std::uint8_t specVersion[3];
    std::uint32_t bpcFlags;
    std::uint32_t converterType;
    std::uint32_t configFlags;
    std::uint32_t featureFlags[4];
    // The applied timing, 64 bytes led by its own size and version, then 64 reserved bytes.
    alignas(8) std::uint8_t timing[64];
    std::uint32_t reserved[16];
};

struct EncoderProperties {
    std::uint32_t size;
    std::uint8_t version;
    EncoderId encoderId;
    std::int32_t type;
    bool onBoardConverter;
    std::uint8_t specVersion[3];
    std::uint32_t bpcFlags;
    std::uint32_t encoderFlags;
    std::uint32_t featureFlags[2];
    std::uint32_t reserved[16];
};

inline constexpr std::uint32_t kPowerFeaturePsr = 1u << 1;

struct PowerSettings {
    std::uint32_t size;
    std::uint8_t version;
    std::int32_t plan;
    std::uint32_t feature;
    bool enable;
    // The feature's own data: the largest of the runtime's per-feature records.
    std::uint32_t featureData[5];
    std::int32_t powerSource;
};

inline constexpr std::uint32_t kDisplayPropertiesSize = 200;
inline constexpr std::uint32_t kEncoderPropertiesSize = 112;
inline constexpr std::uint32_t kPowerSettingsSize = 44;

static_assert(sizeof(EncoderId) == 2 * sizeof(void*));
static_assert(offsetof(DisplayProperties, encoderId) == 8);
static_assert(offsetof(DisplayProperties, type) == 24);
static_assert(offsetof(DisplayProperties, specVersion) == 36);
static_assert(offsetof(DisplayProperties, configFlags) == 48);
static_assert(offsetof(DisplayProperties, timing) == 72);
static_assert(offsetof(DisplayProperties, reserved) == 136);
static_assert(sizeof(DisplayProperties) == kDisplayPropertiesSize);
static_assert(offsetof(EncoderProperties, type) == 24);
static_assert(offsetof(EncoderProperties, onBoardConverter) == 28);
static_assert(offsetof(EncoderProperties, encoderFlags) == 36);
static_assert(offsetof(EncoderProperties, reserved) == 48);
static_assert(sizeof(EncoderProperties) == kEncoderPropertiesSize);
static_assert(offsetof(PowerSettings, feature) == 12);
static_assert(offsetof(PowerSettings, enable) == 16);
static_assert(offsetof(PowerSettings, featureData) == 20);
static_assert(offsetof(PowerSettings, powerSource) == 40);
static_assert(sizeof(PowerSettings) == kPowerSettingsSize);

// The adapter's identity. The record has grown by versions: 1 added the frequency, 2 the PCI
// subsystem and bus position, 3 the core count; a version the runtime does not know is refused.
struct DeviceProperties {
    std::uint32_t size;
    std::uint8_t version;
    void* deviceId;  // the caller's buffer for the operating system's adapter id (a LUID)
    std::uint32_t deviceIdSize;
    std::int32_t deviceType;
    std::uint32_t supportedSubfunctions;
    std::uint64_t driverVersion;
    std::uint64_t firmwareVersion[3];  // major, minor, build
    std::uint32_t pciVendorId;
    std::uint32_t pciDeviceId;
    std::uint32_t revisionId;
    std::uint32_t eusPerSubSlice;
    std::uint32_t subSlicesPerSlice;
    std::uint32_t slices;
    char name[100];
    std::uint32_t adapterFlags;
    std::uint32_t frequency;       // version 1 and later
    std::uint16_t pciSubsystemId;  // version 2 and later, like the next two
    std::uint16_t pciSubsystemVendorId;
    std::uint8_t busDeviceFunction[3];
    std::uint32_t xeCores;  // version 3 and later
    char reserved[108];
};

inline constexpr std::uint32_t kDevicePropertiesSize = 320;
inline constexpr std::uint8_t kDevicePropertiesVersion = 3;  // the newest the runtime knows
inline constexpr std::int32_t kDeviceTypeGraphics = 1;
inline constexpr std::uint32_t kSubfunctionDisplay = 1u << 0;
inline constexpr std::uint32_t kAdapterIntegrated = 1u << 0;
// Windows' locally unique adapter id: a 32-bit low part and a 32-bit high part.
inline constexpr std::uint32_t kAdapterLuidSize = 8;

static_assert(offsetof(DeviceProperties, deviceId) == 8);
static_assert(offsetof(DeviceProperties, deviceIdSize) == 16);
static_assert(offsetof(DeviceProperties, deviceType) == 20);
static_assert(offsetof(DeviceProperties, supportedSubfunctions) == 24);
static_assert(offsetof(DeviceProperties, driverVersion) == 32);
static_assert(offsetof(DeviceProperties, firmwareVersion) == 40);
static_assert(offsetof(DeviceProperties, pciVendorId) == 64);
static_assert(offsetof(DeviceProperties, slices) == 84);
static_assert(offsetof(DeviceProperties, name) == 88);
static_assert(offsetof(DeviceProperties, adapterFlags) == 188);
static_assert(offsetof(DeviceProperties, frequency) == 192);
static_assert(offsetof(DeviceProperties, pciSubsystemId) == 196);
static_assert(offsetof(DeviceProperties, busDeviceFunction) == 200);
static_assert(offsetof(DeviceProperties, xeCores) == 204);
static_assert(offsetof(DeviceProperties, reserved) == 208);
static_assert(sizeof(DeviceProperties) == kDevicePropertiesSize);

// Version 0 answers for the output's adapter, version 1 for the output itself.
struct PowerCaps {
    std::uint32_t size;
    std::uint8_t version;
    std::uint32_t supportedFeatures;
};

inline constexpr std::uint32_t kPowerCapsSize = 12;
inline constexpr std::uint8_t kPowerCapsPerOutput = 1;

static_assert(offsetof(PowerCaps, supportedFeatures) == 8);
static_assert(sizeof(PowerCaps) == kPowerCapsSize);

}  // namespace tcon_sim::ctl

#define SIM_CTL_APICALL PLATFORM_CDECL
#define SIM_CTL_EXPORT PLATFORM_EXPORT

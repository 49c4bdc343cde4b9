// This library's own declarations of the records and handles that cross the control library's
// entry points, written from the runtime's published layout rather than taken from the AUX
// layer's header, so that a layer that got a record wrong is refused here as the runtime would
// refuse it: by the size the caller puts in front.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linuxaux::ctl {

using Result = std::uint32_t;
inline constexpr Result kSuccess = 0;
// The runtime's values (igcl_api.h, ctl_result_t) whose meaning there fits what went wrong here, so
// that a person who looks a value up reads what happened.
inline constexpr Result kErrorDeviceLost = 0x40000003;  // CTL_RESULT_ERROR_DEVICE_LOST
inline constexpr Result kErrorInsufficientPermissions = 0x40000006;
inline constexpr Result kErrorUnsupportedFeature = 0x4000000a;  // a branch device address
inline constexpr Result kErrorInvalidArgument = 0x4000000b;     // a wrong record
inline constexpr Result kErrorInvalidHandle = 0x4000000d;  // CTL_RESULT_ERROR_INVALID_NULL_HANDLE
inline constexpr Result kErrorKmdCall = 0x40000017;        // the kernel's AUX transfer failed
inline constexpr Result kErrorUnknown = 0x4000ffff;
inline constexpr Result kErrorDeviceUnavailable = 0x40000027;  // a powered-down or busy channel
inline constexpr Result kErrorDisplayNotAttached = 0x48000003;
inline constexpr Result kErrorAuxDefer = 0x48000013;
inline constexpr Result kErrorAuxTimeout = 0x48000014;
// What the runtime answers for a power optimization feature that the output does not offer; the
// kernel's devices offer none (Panel Self Refresh is the driver's).
inline constexpr Result kErrorInvalidPowerFeature = 0x48000005;

struct ApiObject;
struct AdapterObject;
struct OutputObject;
using ApiHandle = ApiObject*;
using AdapterHandle = AdapterObject*;
using OutputHandle = OutputObject*;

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
inline constexpr std::uint32_t kAppVersion = 0x00010000;

enum AuxOperation : std::int32_t { kAuxRead = 1, kAuxWrite = 2 };
inline constexpr std::uint32_t kAuxNative = 1;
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

// What the runtime says about the display on an output and about the output itself. Only the
// fields this library fills are named; the rest of each record is left zero.
struct EncoderIdentifier {
    void* data;  // the runtime's identifier outside Windows: a pointer and a size
    std::uint32_t size;
};

struct RevisionNumber {
    std::uint8_t major;
    std::uint8_t minor;
    std::uint8_t revision;
};

enum OutputType : std::int32_t { kOutputInvalid = 0, kOutputDisplayPort = 1 };
inline constexpr std::uint32_t kDisplayActive = 1u << 0;
inline constexpr std::uint32_t kDisplayAttached = 1u << 1;
inline constexpr std::uint32_t kEncoderInternal = 1u << 0;

struct DisplayTiming {
    std::uint32_t size;
    std::uint8_t version;
    std::uint64_t pixelClock;
    std::uint32_t hActive, vActive, hTotal, vTotal, hBlank, vBlank, hSync, vSync;
    float refreshRate;
    std::int32_t signalStandard;
    std::uint8_t vicId;
};

struct DisplayRecord {
    std::uint32_t size;
    std::uint8_t version;
    EncoderIdentifier encoder;
    std::int32_t type;
    std::int32_t muxType;
    std::int32_t converterOutput;
    RevisionNumber supportedSpec;
    std::uint32_t outputBpcFlags;
    std::uint32_t converterType;
    std::uint32_t configFlags;  // kDisplayActive, kDisplayAttached
    std::uint32_t featuresEnabled;
    std::uint32_t featuresSupported;
    std::uint32_t advancedFeaturesEnabled;
    std::uint32_t advancedFeaturesSupported;
    DisplayTiming timing;
    std::uint32_t reserved[16];
};

inline constexpr std::uint32_t kDisplayRecordSize = 200;

struct EncoderRecord {
    std::uint32_t size;
    std::uint8_t version;
    EncoderIdentifier encoder;
    std::int32_t type;
    bool onBoardConverter;
    RevisionNumber supportedSpec;
    std::uint32_t outputBpcFlags;
    std::uint32_t configFlags;  // kEncoderInternal
    std::uint32_t featuresSupported;
    std::uint32_t advancedFeaturesSupported;
    std::uint32_t reserved[16];
};

inline constexpr std::uint32_t kEncoderRecordSize = 112;

inline constexpr std::uint32_t kPowerFeaturePsr = 1u << 1;

// The feature-specific part is the largest of three variants (low refresh rate, self refresh,
// backlight power saving); this library reads and writes none of it.
struct PowerFeatureData {
    std::uint32_t words[5];
};

struct PowerOptimizationRecord {
    std::uint32_t size;
    std::uint8_t version;
    std::int32_t plan;
    std::uint32_t feature;  // kPowerFeaturePsr, ...
    bool enable;
    PowerFeatureData featureData;
    std::int32_t powerSource;
};

inline constexpr std::uint32_t kPowerOptimizationRecordSize = 44;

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
static_assert(sizeof(AuxRecord) == kAuxRecordSize);
static_assert(alignof(AuxRecord) == 8);

static_assert(sizeof(EncoderIdentifier) == 16);
static_assert(sizeof(RevisionNumber) == 3);
static_assert(offsetof(DisplayTiming, pixelClock) == 8);
static_assert(offsetof(DisplayTiming, refreshRate) == 48);
static_assert(offsetof(DisplayTiming, vicId) == 56);
static_assert(sizeof(DisplayTiming) == 64);

static_assert(offsetof(DisplayRecord, encoder) == 8);
static_assert(offsetof(DisplayRecord, type) == 24);
static_assert(offsetof(DisplayRecord, converterOutput) == 32);
static_assert(offsetof(DisplayRecord, supportedSpec) == 36);
static_assert(offsetof(DisplayRecord, outputBpcFlags) == 40);
static_assert(offsetof(DisplayRecord, configFlags) == 48);
static_assert(offsetof(DisplayRecord, advancedFeaturesSupported) == 64);
static_assert(offsetof(DisplayRecord, timing) == 72);
static_assert(offsetof(DisplayRecord, reserved) == 136);
static_assert(sizeof(DisplayRecord) == kDisplayRecordSize);

static_assert(offsetof(EncoderRecord, type) == 24);
static_assert(offsetof(EncoderRecord, onBoardConverter) == 28);
static_assert(offsetof(EncoderRecord, supportedSpec) == 29);
static_assert(offsetof(EncoderRecord, outputBpcFlags) == 32);
static_assert(offsetof(EncoderRecord, configFlags) == 36);
static_assert(offsetof(EncoderRecord, reserved) == 48);
static_assert(sizeof(EncoderRecord) == kEncoderRecordSize);

static_assert(offsetof(PowerOptimizationRecord, plan) == 8);
static_assert(offsetof(PowerOptimizationRecord, feature) == 12);
static_assert(offsetof(PowerOptimizationRecord, enable) == 16);
static_assert(offsetof(PowerOptimizationRecord, featureData) == 20);
static_assert(offsetof(PowerOptimizationRecord, powerSource) == 40);
static_assert(sizeof(PowerOptimizationRecord) == kPowerOptimizationRecordSize);

}  // namespace linuxaux::ctl

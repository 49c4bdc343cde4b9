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

}  // namespace tcon_sim::ctl

#define SIM_CTL_APICALL PLATFORM_CDECL
#define SIM_CTL_EXPORT PLATFORM_EXPORT

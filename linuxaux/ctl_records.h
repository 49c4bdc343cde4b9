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
// Callers only tell success from failure; distinct values help a person reading a trace.
inline constexpr Result kErrorGeneric = 0x40000001;
inline constexpr Result kErrorInvalidArgument = 0x40000002;
inline constexpr Result kErrorInvalidHandle = 0x40000003;  // also: not initialised
inline constexpr Result kErrorTransaction = 0x40000005;    // the kernel refused the AUX access
inline constexpr Result kErrorUnsupported = 0x40000006;    // a branch device address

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

}  // namespace linuxaux::ctl

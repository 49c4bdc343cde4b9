// The simulated display library's own declarations of what crosses its entry points, written from
// AMD's public SDK (adl_structures.h, adl_defines.h, and the AUX record of oem_structures.h in the
// older Display sample) and not taken from the AUX layer's header: a model that shared the
// layer's declarations would accept whatever the layer got wrong.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exports.h"

namespace tcon_sim::adl {

struct ContextObject;
using Context = ContextObject*;
// The caller's allocator for the lists the library hands back; __stdcall in the SDK.
using Allocator = void*(PLATFORM_STDCALL*)(int bytes);

// Results, as adl_defines.h numbers them.
inline constexpr int kOk = 0;
inline constexpr int kError = -1;
inline constexpr int kInvalidParameter = -3;
inline constexpr int kInvalidParameterSize = -4;
inline constexpr int kInvalidAdapterIndex = -5;
inline constexpr int kInvalidDisplayIndex = -7;
inline constexpr int kNotSupported = -8;
inline constexpr int kNullPointer = -9;
inline constexpr int kInvalidCallback = -11;
inline constexpr int kNoAdministratorPrivileges = -23;

inline constexpr std::size_t kPathLength = 256;

// The Windows layout of an adapter's description; the Linux build keeps it too.
struct AdapterDescription {
    int size;
    int index;
    char udid[kPathLength];
    int bus;
    int device;
    int function;
    int vendor;
    char adapterName[kPathLength];
    char displayName[kPathLength];
    int present;
    int exists;
    char driverPath[kPathLength];
    char driverPathExt[kPathLength];
    char pnpString[kPathLength];
    int osDisplayIndex;
};
inline constexpr std::size_t kAdapterDescriptionSize = 1572;
static_assert(sizeof(AdapterDescription) == kAdapterDescriptionSize);
static_assert(offsetof(AdapterDescription, present) == 792);
static_assert(offsetof(AdapterDescription, osDisplayIndex) == 1568);

struct DisplayDescription {
    int logicalIndex;
    int physicalIndex;
    int logicalAdapterIndex;
    int physicalAdapterIndex;
    int controllerIndex;
    char name[kPathLength];
    char manufacturer[kPathLength];
    int type;
    int outputType;
    int connector;
    int infoMask;
    int infoValue;
};
inline constexpr std::size_t kDisplayDescriptionSize = 552;
static_assert(sizeof(DisplayDescription) == kDisplayDescriptionSize);
static_assert(offsetof(DisplayDescription, connector) == 540);
static_assert(offsetof(DisplayDescription, infoValue) == 548);

inline constexpr int kConnectorHdmi = 10;         // ADL_DISPLAY_CONTYPE_HDMI_TYPE_A
inline constexpr int kConnectorDisplayPort = 15;  // ADL_DISPLAY_CONTYPE_DISPLAYPORT
inline constexpr int kConnectorEdp = 16;          // ADL_DISPLAY_CONTYPE_EDP
inline constexpr int kDisplayTypeMonitor = 0;     // ADL_DT_MONITOR
inline constexpr int kDisplayTypeLcdPanel = 2;    // ADL_DT_LCD_PANEL
inline constexpr int kInfoConnected = 0x1;
inline constexpr int kInfoMapped = 0x2;

inline constexpr int kAuxMaxBytes = 16;

struct NativeAuxRecord {
    int size;
    int status;  // written by the library
    int command;
    int address;
    int bytes;
    char data[kAuxMaxBytes];
};
inline constexpr int kNativeAuxRecordSize = 36;
static_assert(sizeof(NativeAuxRecord) == kNativeAuxRecordSize);
static_assert(offsetof(NativeAuxRecord, data) == 20);

inline constexpr int kAuxReadSink = 0;
inline constexpr int kAuxWriteSink = 1;
inline constexpr int kAuxReadFirstDevice = 2;
inline constexpr int kAuxWriteFirstDevice = 3;

inline constexpr int kAuxStatusSuccessful = 1;
inline constexpr int kAuxStatusTimeout = 3;
inline constexpr int kAuxStatusNack = 5;
inline constexpr int kAuxStatusInvalidOperation = 8;
inline constexpr int kAuxStatusTimeoutDefer = 9;

inline constexpr int kEdidDataBytes = 256;  // ADL_MAX_EDIDDATA_SIZE
inline constexpr int kEdidBlockLimit = 3;   // block indexes 0 to 2; 3 and above are refused

// ADLDisplayEDIDData: the caller sets the size and the block it asks for; the library fills the
// data and says how much of it is the EDID's.
struct EdidRecord {
    int size;
    int flag;
    int edidSize;
    int blockIndex;
    char data[kEdidDataBytes];
    int reserved[4];
};
inline constexpr int kEdidRecordSize = 288;
static_assert(sizeof(EdidRecord) == kEdidRecordSize);
static_assert(offsetof(EdidRecord, data) == 16);

// The firmware-update-mode records have no public declaration: SDK 18.0's sample sets a member
// pause_for_update and reads a member ready_for_update. The model reads and writes the first
// byte of each and nothing else, so that a caller's record of any size at least this large works.
struct FirmwareUpdateRecord {
    std::uint8_t first;
};

}  // namespace tcon_sim::adl

// Our own declarations of AMD's display library (ADL), as far as the AUX layer uses it, written
// from the public SDK (GPUOpen display-library: include/adl_defines.h, adl_structures.h, adl_sdk.h,
// and include/customer/oem_structures.h of the older Display sample for the AUX record). The
// static_asserts pin every size and offset the SDK's headers give; the two firmware-update-mode
// records are in no public header (see AdlFirmwareUpdateRecord).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/exports.h"

#define ADL_APICALL PLATFORM_CDECL

extern "C" {

struct AdlContextObject;
using AdlContext = AdlContextObject*;

// The library allocates the lists it returns through the caller's function, declared __stdcall in
// adl_sdk.h; the caller frees them.
using AdlAllocate = void*(PLATFORM_STDCALL*)(int size);

inline constexpr int kAdlOk = 0;
inline constexpr int kAdlErrNotSupported = -8;
inline constexpr int kAdlErrNoAdministrator = -23;

inline constexpr std::size_t kAdlMaxPath = 256;

// The Windows layout: the library runs on Windows alone, and the simulated one built for Linux
// keeps the same record so that one declaration serves both.
struct AdlAdapterInfo {
    int size;
    int adapterIndex;
    char udid[kAdlMaxPath];
    int busNumber;
    int deviceNumber;
    int functionNumber;
    int vendorId;
    char adapterName[kAdlMaxPath];
    char displayName[kAdlMaxPath];
    int present;
    int exist;
    char driverPath[kAdlMaxPath];
    char driverPathExt[kAdlMaxPath];
    char pnpString[kAdlMaxPath];
    int osDisplayIndex;
};

struct AdlDisplayId {
    int logicalIndex;  // the display index every display call takes
    int physicalIndex;
    int logicalAdapterIndex;  // the adapter index the display belongs to
    int physicalAdapterIndex;
};

struct AdlDisplayInfo {
    AdlDisplayId id;
    int controllerIndex;
    char name[kAdlMaxPath];
    char manufacturerName[kAdlMaxPath];
    int type;
    int outputType;
    int connector;  // ADL_DISPLAY_CONTYPE_*
    int infoMask;
    int infoValue;  // ADL_DISPLAY_DISPLAYINFO_* bits
};

// ADL_DISPLAY_CONTYPE_EDP: the value for iDisplayConnector. Not ADL_CONNECTOR_TYPE_EDP (11),
// which belongs to the connector records.
inline constexpr int kAdlDisplayConnectorEdp = 16;
inline constexpr int kAdlDisplayConnectorDisplayPort = 15;
inline constexpr int kAdlDisplayConnectorHdmi = 10;       // ADL_DISPLAY_CONTYPE_HDMI_TYPE_A
inline constexpr int kAdlDisplayConnectorHdmiTypeB = 11;  // ADL_DISPLAY_CONTYPE_HDMI_TYPE_B
inline constexpr int kAdlDisplayConnectorUnknown = 0;
inline constexpr int kAdlDisplayConnected = 0x1;
inline constexpr int kAdlDisplayMapped = 0x2;

inline constexpr std::size_t kAdlAuxMaxData = 16;  // ADL_MAX_ACCESSAUXDATA_SIZE

struct AdlNativeAuxRecord {
    int size;       // 36
    int auxStatus;  // written by the library: ADL_DISPLAY_AUX_STATUS_*
    int command;
    int address;
    int dataSize;  // in: bytes to move; out (read): bytes returned
    char data[kAdlAuxMaxData];
};

// iCommand: 2 and 3 reach the first device downstream of the GPU, never the sink.
inline constexpr int kAdlAuxRead = 0;
inline constexpr int kAdlAuxWrite = 1;

// iAuxStatus values; the header spells the first success "SUCESSFUL".
enum AdlAuxStatus : int {
    kAdlAuxStatusUnknown = 0,
    kAdlAuxStatusSuccessful = 1,
    kAdlAuxStatusChannelBusy = 2,
    kAdlAuxStatusTimeout = 3,
    kAdlAuxStatusProtocolError = 4,
    kAdlAuxStatusNack = 5,
    kAdlAuxStatusIncomplete = 6,
    kAdlAuxStatusOperationFailed = 7,
    kAdlAuxStatusInvalidOperation = 8,
    kAdlAuxStatusTimeoutDefer = 9,
};

// ADL_PanelFWUpdateMode and ADL_PanelFWUpdateStatus are declared in no public header; the SDK
// 18.0 sample (removed again in 18.1) shows only that the first has a member pause_for_update,
// set to true to pause and false to resume, and the second a member ready_for_update, polled
// every 100 ms until it reads 1. We assume that member comes first, pass a zeroed record far
// larger than any such record can be, write 1 in its first four bytes (true as a one-byte bool
// and 1 as an int alike) and read the first byte back.
struct AdlFirmwareUpdateRecord {
    std::uint8_t bytes[256];
};

inline constexpr std::size_t kAdlMaxEdidData = 256;  // ADL_MAX_EDIDDATA_SIZE

// ADLDisplayEDIDData, for ADL2_Display_EdidData_Get: the caller sets the size, a flag of 0 and
// the block it asks for (0 to 2); the library fills the data and its size.
struct AdlEdidRecord {
    int size;
    int flag;
    int edidSize;
    int blockIndex;
    char data[kAdlMaxEdidData];
    int reserved[4];
};

static_assert(sizeof(AdlEdidRecord) == 288);
static_assert(offsetof(AdlEdidRecord, edidSize) == 8);
static_assert(offsetof(AdlEdidRecord, blockIndex) == 12);
static_assert(offsetof(AdlEdidRecord, data) == 16);
static_assert(offsetof(AdlEdidRecord, reserved) == 272);

static_assert(sizeof(AdlAdapterInfo) == 1572);
static_assert(offsetof(AdlAdapterInfo, adapterIndex) == 4);
static_assert(offsetof(AdlAdapterInfo, udid) == 8);
static_assert(offsetof(AdlAdapterInfo, busNumber) == 264);
static_assert(offsetof(AdlAdapterInfo, vendorId) == 276);
static_assert(offsetof(AdlAdapterInfo, adapterName) == 280);
static_assert(offsetof(AdlAdapterInfo, displayName) == 536);
static_assert(offsetof(AdlAdapterInfo, present) == 792);
static_assert(offsetof(AdlAdapterInfo, exist) == 796);
static_assert(offsetof(AdlAdapterInfo, driverPath) == 800);
static_assert(offsetof(AdlAdapterInfo, pnpString) == 1312);
static_assert(offsetof(AdlAdapterInfo, osDisplayIndex) == 1568);

static_assert(sizeof(AdlDisplayId) == 16);
static_assert(offsetof(AdlDisplayId, logicalAdapterIndex) == 8);
static_assert(sizeof(AdlDisplayInfo) == 552);
static_assert(offsetof(AdlDisplayInfo, controllerIndex) == 16);
static_assert(offsetof(AdlDisplayInfo, name) == 20);
static_assert(offsetof(AdlDisplayInfo, manufacturerName) == 276);
static_assert(offsetof(AdlDisplayInfo, type) == 532);
static_assert(offsetof(AdlDisplayInfo, outputType) == 536);
static_assert(offsetof(AdlDisplayInfo, connector) == 540);
static_assert(offsetof(AdlDisplayInfo, infoMask) == 544);
static_assert(offsetof(AdlDisplayInfo, infoValue) == 548);

static_assert(sizeof(AdlNativeAuxRecord) == 36);
static_assert(offsetof(AdlNativeAuxRecord, auxStatus) == 4);
static_assert(offsetof(AdlNativeAuxRecord, command) == 8);
static_assert(offsetof(AdlNativeAuxRecord, address) == 12);
static_assert(offsetof(AdlNativeAuxRecord, dataSize) == 16);
static_assert(offsetof(AdlNativeAuxRecord, data) == 20);

using PfnAdlCreate = int(ADL_APICALL*)(AdlAllocate allocate, int enumConnectedAdapters,
                                       AdlContext* context);
using PfnAdlDestroy = int(ADL_APICALL*)(AdlContext context);
using PfnAdlAdapterCount = int(ADL_APICALL*)(AdlContext context, int* count);
using PfnAdlAdapterInfo = int(ADL_APICALL*)(AdlContext context, AdlAdapterInfo* info,
                                            int inputSize);
using PfnAdlDisplayInfo = int(ADL_APICALL*)(AdlContext context, int adapterIndex, int* count,
                                            AdlDisplayInfo** list, int forceDetect);
using PfnAdlNativeAux = int(ADL_APICALL*)(AdlContext context, int adapterIndex, int displayIndex,
                                          AdlNativeAuxRecord* record);
using PfnAdlEdid = int(ADL_APICALL*)(AdlContext context, int adapterIndex, int displayIndex,
                                     AdlEdidRecord* record);
using PfnAdlFirmwareUpdate = int(ADL_APICALL*)(AdlContext context, int adapterIndex,
                                               int displayIndex, AdlFirmwareUpdateRecord* record);

inline constexpr const char* kAdlCreateName = "ADL2_Main_Control_Create";
inline constexpr const char* kAdlDestroyName = "ADL2_Main_Control_Destroy";
inline constexpr const char* kAdlAdapterCountName = "ADL2_Adapter_NumberOfAdapters_Get";
inline constexpr const char* kAdlAdapterInfoName = "ADL2_Adapter_AdapterInfo_Get";
inline constexpr const char* kAdlDisplayInfoName = "ADL2_Display_DisplayInfo_Get";
inline constexpr const char* kAdlNativeAuxName = "ADL2_Display_NativeAUXChannel_Access";
inline constexpr const char* kAdlEdidName = "ADL2_Display_EdidData_Get";
inline constexpr const char* kAdlSetFirmwareUpdateName = "ADL2_Display_SetPanelFirmwareUpdateMode";
inline constexpr const char* kAdlGetFirmwareUpdateName =
    "ADL2_Display_GetPanelFirmwareUpdateStatus";

// atiadlxx.dll on Windows (System32, where AMD's driver installs it).
inline constexpr const char* kAdlBaseName = "atiadlxx";

}  // extern "C"

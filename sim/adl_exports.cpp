// AMD's display library's entry points, as the AUX layer finds them by name, over the one
// simulated panel of the process.
#include "runtime_impl/library_instance.h"
#include "sim/adl_sim.h"

namespace adl = tcon_sim::adl;

RUNTIME_IMPL_LIBRARY_INSTANCE(tcon_sim::AdlSim)

#define SIM_ADL_EXPORT PLATFORM_EXPORT
#define SIM_ADL_APICALL PLATFORM_CDECL

extern "C" {

// The allocator given with the first context serves the whole session, so it must stay callable
// until the last context is destroyed.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Main_Control_Create(adl::Allocator allocate,
                                                            int enumConnected,
                                                            adl::Context* context) {
    return Library().Create(allocate, enumConnected, context);
}

SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Main_Control_Destroy(adl::Context context) {
    return Library().Destroy(context);
}

// Counts adapter indexes, not GPUs: one GPU can appear under several.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Adapter_NumberOfAdapters_Get(adl::Context context,
                                                                     int* count) {
    return Library().AdapterCount(context, count);
}

// The size in bytes is that of the caller's whole array, at 1572 per adapter: three adapters need
// 4716.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Adapter_AdapterInfo_Get(adl::Context context,
                                                                adl::AdapterDescription* info,
                                                                int bytes) {
    return Library().AdapterInfo(context, info, bytes);
}

// The list comes from the caller's allocator, so the caller frees it. A GPU without displays gives
// success, a count of 0 and a null list.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Display_DisplayInfo_Get(adl::Context context, int adapter,
                                                                int* count,
                                                                adl::DisplayDescription** list,
                                                                int forceDetect) {
    return Library().DisplayInfo(context, adapter, count, list, forceDetect);
}

// Success here means only that the library took the request. Whether the sink answered is in the
// record's status, so a caller has to check both.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Display_NativeAUXChannel_Access(
    adl::Context context, int adapter, int display, adl::NativeAuxRecord* record) {
    return Library().NativeAux(context, adapter, display, record);
}

SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Display_EdidData_Get(adl::Context context, int adapter,
                                                             int display, adl::EdidRecord* record) {
    return Library().EdidData(context, adapter, display, record);
}

SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Display_SetPanelFirmwareUpdateMode(
    adl::Context context, int adapter, int display, adl::FirmwareUpdateRecord* record) {
    return Library().SetFirmwareUpdateMode(context, adapter, display, record);
}

// Reports ready as soon as the mode has been set, with no delay in between.
SIM_ADL_EXPORT int SIM_ADL_APICALL ADL2_Display_GetPanelFirmwareUpdateStatus(
    adl::Context context, int adapter, int display, adl::FirmwareUpdateRecord* record) {
    return Library().GetFirmwareUpdateStatus(context, adapter, display, record);
}

SIM_PANEL_PLACE_EXPORTS(SIM_ADL_EXPORT, SIM_ADL_APICALL)

}  // extern "C"

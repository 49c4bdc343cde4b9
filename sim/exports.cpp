// The control library's entry points, as the AUX layer finds them by name. The library holds one
// panel per process, as the real runtime holds one view of the machine's displays, shared by
// every caller in the process: a program and a library it loads that opens the runtime too.
#include "runtime_impl/library_instance.h"
#include "sim/control_lib_sim.h"
#include "sim/ctl_records.h"
#include "sim/sim_result.h"

namespace ctl = tcon_sim::ctl;

RUNTIME_IMPL_LIBRARY_INSTANCE(tcon_sim::ControlLibSim)

extern "C" {

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlInit(ctl::InitRecord* args,
                                                   ctl::ApiHandle* apiHandle) {
    return Library().Init(args, apiHandle);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlEnumerateDevices(ctl::ApiHandle apiHandle,
                                                               std::uint32_t* count,
                                                               ctl::AdapterHandle* devices) {
    return Library().EnumerateDevices(apiHandle, count, devices);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlEnumerateDisplayOutputs(ctl::AdapterHandle device,
                                                                      std::uint32_t* count,
                                                                      ctl::OutputHandle* outputs) {
    return Library().EnumerateDisplayOutputs(device, count, outputs);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL
ctlGetDeviceProperties(ctl::AdapterHandle device, ctl::DeviceProperties* properties) {
    return Library().GetDeviceProperties(device, properties);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL
ctlGetDisplayProperties(ctl::OutputHandle output, ctl::DisplayProperties* properties) {
    return Library().GetDisplayProperties(output, properties);
}

// The runtime's own spelling.
SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL
ctlGetAdaperDisplayEncoderProperties(ctl::OutputHandle output, ctl::EncoderProperties* properties) {
    return Library().GetEncoderProperties(output, properties);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlGetPowerOptimizationCaps(ctl::OutputHandle output,
                                                                       ctl::PowerCaps* caps) {
    return Library().GetPowerCaps(output, caps);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL
ctlGetPowerOptimizationSetting(ctl::OutputHandle output, ctl::PowerSettings* settings) {
    return Library().GetPowerSetting(output, settings);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL
ctlSetPowerOptimizationSetting(ctl::OutputHandle output, ctl::PowerSettings* settings) {
    return Library().SetPowerSetting(output, settings);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlAUXAccess(ctl::OutputHandle output,
                                                        ctl::AuxRecord* args) {
    return Library().AuxAccess(output, args);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlI2CAccess(ctl::OutputHandle output,
                                                        ctl::I2cRecord* args) {
    return Library().I2cAccess(output, args);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlEnumerateI2CPinPairs(ctl::AdapterHandle device,
                                                                   std::uint32_t* count,
                                                                   ctl::I2cPinPairHandle* pairs) {
    return Library().EnumerateI2cPinPairs(device, count, pairs);
}

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlI2CAccessOnPinPair(ctl::I2cPinPairHandle pair,
                                                                 void* args) {
    return Library().I2cAccessOnPinPair(pair, args);
}

// Looked up by the runtime's public loader, which passes on a path a caller chose.
SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlSetRuntimePath(ctl::RuntimePathRecord* args) {
    return Library().SetRuntimePath(args);
}

// What a GPU runtime offers beside the display, which the runtime's generic sample asks for: the
// simulated adapter has no frequency domain, and the rest is the header's "unsupported feature",
// the simulator having nothing behind it. Every one takes handles and record pointers only.
SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlEnumFrequencyDomains(ctl::AdapterHandle device,
                                                                   std::uint32_t* count, void*) {
    return Library().EnumerateNothing(device, count);
}

#define SIM_CTL_UNSUPPORTED(name)                                          \
    SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL name(void*, void*, void*) { \
        return tcon_sim::kCtlErrorUnsupportedFeature;                      \
    }
SIM_CTL_UNSUPPORTED(ctlFrequencyGetProperties)
SIM_CTL_UNSUPPORTED(ctlGetSupported3DCapabilities)
SIM_CTL_UNSUPPORTED(ctlGetSet3DFeature)
SIM_CTL_UNSUPPORTED(ctlGetSharpnessCaps)
SIM_CTL_UNSUPPORTED(ctlGetCurrentSharpness)
SIM_CTL_UNSUPPORTED(ctlSetCurrentSharpness)
SIM_CTL_UNSUPPORTED(ctlWaitForPropertyChange)
SIM_CTL_UNSUPPORTED(ctlGetZeDevice)
#undef SIM_CTL_UNSUPPORTED

SIM_CTL_EXPORT ctl::Result SIM_CTL_APICALL ctlClose(ctl::ApiHandle apiHandle) {
    return Library().Close(apiHandle);
}

SIM_PANEL_PLACE_EXPORTS(SIM_CTL_EXPORT, SIM_CTL_APICALL)

}  // extern "C"

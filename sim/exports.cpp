// The control library's entry points, as the AUX layer finds them by name. The library holds one
// panel per process, as the real runtime holds one view of the machine's displays.
#include "gpuaux/control_lib_api.h"
#include "sim/control_lib_sim.h"

namespace {

// Freed when the library is unloaded, not among the program's exit handlers: a program may close
// the library from the destructor of one of its own statics, which runs after every exit
// handler registered later than that static, a function-local static of ours included.
tcon_sim::ControlLibSim* g_library = nullptr;

tcon_sim::ControlLibSim& Library() {
    if (g_library == nullptr) {
        g_library = new tcon_sim::ControlLibSim;
    }
    return *g_library;
}

__attribute__((destructor)) void FreeLibraryState() {
    delete g_library;
    g_library = nullptr;
}

}  // namespace

extern "C" {

CTL_EXPORT CtlResult CTL_APICALL ctlInit(CtlInitArgs* args, CtlApiHandle* apiHandle) {
    return Library().Init(args, apiHandle);
}

CTL_EXPORT CtlResult CTL_APICALL ctlEnumerateDevices(CtlApiHandle apiHandle, std::uint32_t* count,
                                                     CtlDeviceAdapterHandle* devices) {
    return Library().EnumerateDevices(apiHandle, count, devices);
}

CTL_EXPORT CtlResult CTL_APICALL ctlEnumerateDisplayOutputs(CtlDeviceAdapterHandle device,
                                                            std::uint32_t* count,
                                                            CtlDisplayOutputHandle* outputs) {
    return Library().EnumerateDisplayOutputs(device, count, outputs);
}

CTL_EXPORT CtlResult CTL_APICALL ctlAUXAccess(CtlDisplayOutputHandle output,
                                              CtlAuxAccessArgs* args) {
    return Library().AuxAccess(output, args);
}

CTL_EXPORT CtlResult CTL_APICALL ctlClose(CtlApiHandle apiHandle) {
    return Library().Close(apiHandle);
}

}  // extern "C"

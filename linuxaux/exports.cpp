// The control library's entry points, as the AUX layer finds them by name, and the device report
// for the service tool. One view of the machine's DP AUX devices per process, as the runtime
// holds one view of the machine's displays.
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "linuxaux/aux_device_file.h"
#include "linuxaux/control_lib_linux.h"
#include "linuxaux/ctl_records.h"
#include "linuxaux/device_report.h"
#include "linuxaux/report_api.h"
#include "runtime_impl/library_instance.h"

namespace ctl = linuxaux::ctl;

#define LINUXAUX_EXPORT __attribute__((visibility("default")))

RUNTIME_IMPL_LIBRARY_INSTANCE(linuxaux::ControlLibLinux)

extern "C" {

LINUXAUX_EXPORT ctl::Result ctlInit(ctl::InitRecord* args, ctl::ApiHandle* apiHandle) {
    return Library().Init(args, apiHandle);
}

LINUXAUX_EXPORT ctl::Result ctlEnumerateDevices(ctl::ApiHandle apiHandle, std::uint32_t* count,
                                                ctl::AdapterHandle* devices) {
    return Library().EnumerateDevices(apiHandle, count, devices);
}

LINUXAUX_EXPORT ctl::Result ctlEnumerateDisplayOutputs(ctl::AdapterHandle device,
                                                       std::uint32_t* count,
                                                       ctl::OutputHandle* outputs) {
    return Library().EnumerateDisplayOutputs(device, count, outputs);
}

LINUXAUX_EXPORT ctl::Result ctlAUXAccess(ctl::OutputHandle output, ctl::AuxRecord* args) {
    return Library().AuxAccess(output, args);
}

LINUXAUX_EXPORT ctl::Result ctlGetDisplayProperties(ctl::OutputHandle output,
                                                    ctl::DisplayRecord* properties) {
    return Library().GetDisplayProperties(output, properties);
}

// The runtime's own spelling.
LINUXAUX_EXPORT ctl::Result ctlGetAdaperDisplayEncoderProperties(ctl::OutputHandle output,
                                                                 ctl::EncoderRecord* properties) {
    return Library().GetEncoderProperties(output, properties);
}

LINUXAUX_EXPORT ctl::Result ctlGetPowerOptimizationSetting(ctl::OutputHandle output,
                                                           ctl::PowerOptimizationRecord* settings) {
    return Library().PowerOptimizationSetting(output, settings);
}

LINUXAUX_EXPORT ctl::Result ctlSetPowerOptimizationSetting(ctl::OutputHandle output,
                                                           ctl::PowerOptimizationRecord* settings) {
    return Library().PowerOptimizationSetting(output, settings);
}

LINUXAUX_EXPORT ctl::Result ctlClose(ctl::ApiHandle apiHandle) {
    return Library().Close(apiHandle);
}

LINUXAUX_EXPORT std::size_t auxDeviceReport(char* text, std::size_t capacity) {
    static_assert(std::is_same_v<decltype(&auxDeviceReport), PfnAuxDeviceReport>);
    try {
        const std::string report = linuxaux::DeviceReport(linuxaux::ScanAuxDevices()).dump();
        if (text != nullptr && capacity > report.size()) {
            std::memcpy(text, report.c_str(), report.size() + 1);
        }
        return report.size();
    } catch (const std::exception&) {
        return 0;
    }
}

// Ours, beside the runtime's: the kernel holds the panel's EDID for its connector, read without
// a transaction of ours.
LINUXAUX_EXPORT std::uint32_t outputEdid(ctl::OutputHandle output, std::uint8_t* buffer,
                                         std::uint32_t capacity) {
    return Library().OutputEdid(output, buffer, capacity);
}

LINUXAUX_EXPORT std::size_t auxLastKernelError(char* text, std::size_t capacity) {
    static_assert(std::is_same_v<decltype(&auxLastKernelError), PfnAuxLastKernelError>);
    const int error = Library().LastKernelError();
    if (error == 0) {
        return 0;
    }
    const std::string word = linuxaux::KernelErrorWord(error);
    if (text != nullptr && capacity > word.size()) {
        std::memcpy(text, word.c_str(), word.size() + 1);
    }
    return word.size();
}

}  // extern "C"

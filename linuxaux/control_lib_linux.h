// The control library entry points over the kernel's DP AUX devices, as plain C++; the
// shared library's exports forward to one instance per process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "linuxaux/ctl_records.h"

namespace linuxaux {

class ControlLibLinux {
  public:
    ControlLibLinux();
    ~ControlLibLinux();
    ControlLibLinux(const ControlLibLinux&) = delete;
    ControlLibLinux& operator=(const ControlLibLinux&) = delete;

    // Finds the eDP devices afresh and opens them; an earlier session's devices close first.
    ctl::Result Init(ctl::InitRecord* args, ctl::ApiHandle* api) noexcept;
    ctl::Result EnumerateDevices(ctl::ApiHandle api, std::uint32_t* count,
                                 ctl::AdapterHandle* adapters) noexcept;
    ctl::Result EnumerateDisplayOutputs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                        ctl::OutputHandle* outputs) noexcept;
    ctl::Result AuxAccess(ctl::OutputHandle output, ctl::AuxRecord* args) noexcept;
    // An output's display: DisplayPort, attached while its connector is enabled, active while
    // its dpms is "On"; and the output itself: DisplayPort, internal.
    ctl::Result GetDisplayProperties(ctl::OutputHandle output, ctl::DisplayRecord* args) noexcept;
    ctl::Result GetEncoderProperties(ctl::OutputHandle output, ctl::EncoderRecord* args) noexcept;
    // Both the get and the set call: no power optimization feature is offered.
    ctl::Result PowerOptimizationSetting(ctl::OutputHandle output,
                                         const ctl::PowerOptimizationRecord* args) noexcept;
    ctl::Result Close(ctl::ApiHandle api) noexcept;
    // The EDID the kernel read of the output's connector (its sysfs "edid" file), written into
    // `buffer` when `capacity` holds it; its length either way, 0 when the connector has none or
    // the handle is not one of ours.
    std::uint32_t OutputEdid(ctl::OutputHandle output, std::uint8_t* buffer,
                             std::uint32_t capacity) noexcept;
    // The errno of the last AUX transfer the kernel refused in this process; 0 when none was.
    int LastKernelError() const;

  private:
    struct Session;

    // Keeps the kernel's own word for a person, and answers with the runtime's result that means
    // the same.
    ctl::Result KernelRefused(int error);

    mutable std::mutex mutex_;
    std::unique_ptr<Session> session_;
    int lastKernelError_ = 0;
};

}  // namespace linuxaux

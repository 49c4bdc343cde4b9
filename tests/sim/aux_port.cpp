#include "tests/sim/aux_port.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tcon_sim::testing {

void PanelPort::Read(std::uint32_t address, std::span<std::uint8_t> out) {
    panel_.Read(address, out);
}

void PanelPort::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    panel_.Write(address, data);
}

CtlAuxAccessArgs MakeAuxArgs(CtlAuxOperation op, std::uint32_t address, std::uint32_t size) {
    CtlAuxAccessArgs args{};
    args.size = sizeof(CtlAuxAccessArgs);
    args.opType = op;
    args.flags = kCtlAuxNative;
    args.address = address;
    args.dataSize = size;
    return args;
}

void LibraryPort::Read(std::uint32_t address, std::span<std::uint8_t> out) {
    auto args = MakeAuxArgs(kCtlAuxRead, address, static_cast<std::uint32_t>(out.size()));
    if (library_.AuxAccess(output_, &args) != kCtlResultSuccess) {
        throw std::runtime_error("AUX read refused at " + std::to_string(address));
    }
    std::copy_n(args.data, out.size(), out.begin());
}

void LibraryPort::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    auto args = MakeAuxArgs(kCtlAuxWrite, address, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), args.data);
    if (library_.AuxAccess(output_, &args) != kCtlResultSuccess) {
        throw std::runtime_error("AUX write refused at " + std::to_string(address));
    }
}

CtlDisplayOutputHandle PowerOnFirstOutput(ControlLibSim& library, CtlApiHandle& api) {
    CtlInitArgs init{};
    init.size = sizeof(CtlInitArgs);
    init.appVersion = kCtlAppVersion;
    std::uint32_t count = 0;
    CtlDeviceAdapterHandle adapter = nullptr;
    CtlDisplayOutputHandle output = nullptr;
    if (library.Init(&init, &api) != kCtlResultSuccess ||
        library.EnumerateDevices(api, &count, nullptr) != kCtlResultSuccess || count == 0 ||
        library.EnumerateDevices(api, &(count = 1), &adapter) != kCtlResultSuccess ||
        library.EnumerateDisplayOutputs(adapter, &(count = 0), nullptr) != kCtlResultSuccess ||
        count == 0 ||
        library.EnumerateDisplayOutputs(adapter, &(count = 1), &output) != kCtlResultSuccess) {
        throw std::runtime_error("the simulated library did not power on");
    }
    return output;
}

}  // namespace tcon_sim::testing

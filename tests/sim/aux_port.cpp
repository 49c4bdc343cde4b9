/*
 * Gives tests two ways to read and write the simulated panel's AUX addresses: PanelPort calls the
 * panel directly, while LibraryPort packs each transfer into a control library record and sends it
 * through AuxAccess. LibraryPort turns every result but success into an exception, so its callers
 * have no code to check. The output handle such a transfer needs can come from PowerOnFirstOutput,
 * which starts the library and walks from its first adapter to that adapter's first output.
 */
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

ctl::AuxRecord MakeAuxArgs(ctl::AuxOperation op, std::uint32_t address, std::uint32_t size) {
    ctl::AuxRecord args{};
    args.size = sizeof(ctl::AuxRecord);
    args.operation = op;
    args.flags = ctl::kAuxNative;
    args.address = address;
    args.dataSize = size;
    return args;
}

void LibraryPort::Read(std::uint32_t address, std::span<std::uint8_t> out) {
    auto args = MakeAuxArgs(ctl::kAuxRead, address, static_cast<std::uint32_t>(out.size()));
    if (library_.AuxAccess(output_, &args) != ctl::kSuccess) {
        throw std::runtime_error("AUX read refused at " + std::to_string(address));
    }
    // Copied only after success, so a refused read leaves the caller's buffer as it was.
    std::copy_n(args.data, out.size(), out.begin());
}

void LibraryPort::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    auto args = MakeAuxArgs(ctl::kAuxWrite, address, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), args.data);
    if (library_.AuxAccess(output_, &args) != ctl::kSuccess) {
        throw std::runtime_error("AUX write refused at " + std::to_string(address));
    }
}

// Each list is asked for twice, first with a null array to learn the count, then with count set to
// 1 to fetch just the first handle. The || chain runs left to right and stops at the first
// failure, so no step uses a handle that was not filled. Resetting count to 0 in between keeps the
// adapter count from passing as an output count.
ctl::OutputHandle PowerOnFirstOutput(ControlLibSim& library, ctl::ApiHandle& api) {
    ctl::InitRecord init{};
    init.size = sizeof(ctl::InitRecord);
    init.appVersion = ctl::kAppVersion;
    std::uint32_t count = 0;
    ctl::AdapterHandle adapter = nullptr;
    ctl::OutputHandle output = nullptr;
    if (library.Init(&init, &api) != ctl::kSuccess ||
        library.EnumerateDevices(api, &count, nullptr) != ctl::kSuccess || count == 0 ||
        library.EnumerateDevices(api, &(count = 1), &adapter) != ctl::kSuccess ||
        library.EnumerateDisplayOutputs(adapter, &(count = 0), nullptr) != ctl::kSuccess ||
        count == 0 ||
        library.EnumerateDisplayOutputs(adapter, &(count = 1), &output) != ctl::kSuccess) {
        throw std::runtime_error("the simulated library did not power on");
    }
    return output;
}

}  // namespace tcon_sim::testing

// record-probe LIBRARY: calls a control library's entry points with records right and wrong, one
// line per call with what it returned, for a test to compare with what the runtime would answer.
// Run on a notebook whose first eDP device leads to a panel.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gpuaux/control_lib_api.h"

namespace {

void* g_library = nullptr;

template <typename Fn>
Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(g_library, name));
}

void Show(const char* call, CtlResult result) {
    std::printf("%s -> %s\n", call, result == kCtlResultSuccess ? "ok" : "refused");
}

CtlAuxAccessArgs Read(std::uint32_t address, std::uint32_t length) {
    CtlAuxAccessArgs args;
    std::memset(&args, 0, sizeof args);
    args.size = sizeof args;
    args.opType = kCtlAuxRead;
    args.flags = kCtlAuxNative;
    args.address = address;
    args.dataSize = length;
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (g_library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) == nullptr) {
        std::fprintf(stderr, "usage: record-probe LIBRARY\n");
        return 2;
    }
    const auto init = Entry<PfnCtlInit>(kCtlInitName);
    const auto devices = Entry<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
    const auto outputs = Entry<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
    const auto access = Entry<PfnCtlAUXAccess>(kCtlAUXAccessName);
    const auto close = Entry<PfnCtlClose>(kCtlCloseName);

    CtlApiHandle api = nullptr;
    CtlInitArgs initArgs{};
    initArgs.appVersion = kCtlAppVersion;
    for (const std::uint32_t size : {35u, 40u, 0u}) {
        initArgs.size = size;
        char call[40];
        std::snprintf(call, sizeof call, "init size %u", size);
        Show(call, init(&initArgs, &api));
    }
    initArgs.size = sizeof initArgs;
    Show("init size 36", init(&initArgs, &api));

    std::uint32_t count = 0;
    CtlDeviceAdapterHandle adapter = nullptr;
    Show("devices count", devices(api, &count, nullptr));
    count = 1;
    Show("devices list", devices(api, &count, &adapter));
    CtlDisplayOutputHandle output = nullptr;
    count = 1;
    Show("outputs list", outputs(adapter, &count, &output));
    Show("outputs of a made-up adapter",
         outputs(reinterpret_cast<CtlDeviceAdapterHandle>(&count), &count, &output));

    CtlAuxAccessArgs args = Read(0x00000, 16);
    Show("read 16 at 0x00000", access(output, &args));
    args = Read(0x00000, 16);
    args.size = 175;
    Show("aux size 175", access(output, &args));
    args = Read(0x00000, 133);
    Show("read 133 bytes", access(output, &args));
    args = Read(0xFFFFF, 2);
    Show("read past 0xFFFFF", access(output, &args));
    args = Read(0xFFFFF, 1);
    Show("read 1 at 0xFFFFF", access(output, &args));
    args = Read(0x00000, 1);
    args.flags = 0;
    Show("read over I2C", access(output, &args));
    args = Read(0x00000, 1);
    args.opType = 3;
    Show("operation 3", access(output, &args));
    args = Read(0x00000, 1);
    args.rad = 1;
    Show("branch device", access(output, &args));
    args = Read(0x00000, 1);
    Show("made-up output", access(reinterpret_cast<CtlDisplayOutputHandle>(&args), &args));
    Show("close", close(api));
    args = Read(0x00000, 1);
    Show("read after close", access(output, &args));
    Show("close again", close(api));
    ::dlclose(g_library);
    return 0;
}

// record-probe LIBRARY [write]: calls a control library's entry points with records right and
// wrong, one line per call with what it returned, for a test to compare with what the runtime
// would answer. Run on a notebook whose first eDP device leads to a panel; with "write", on one
// whose device has no panel, writes 48 bytes in one call and reads them back.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gpuaux/control_lib_api.h"
#include "linuxaux/ctl_records.h"

namespace {

// Set by the dlopen in main before the first lookup; Entry reads it on each call.
void* g_library = nullptr;

// The cast checks nothing, so Fn has to match the real signature of the function exported under
// `name`.
template <typename Fn>
Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(g_library, name));
}

void Show(const char* call, CtlResult result) {
    std::printf("%s -> %s\n", call, result == kCtlResultSuccess ? "ok" : "refused");
}

// Builds a well-formed native read that callers then bend, mostly one field at a time, so that a
// refusal points to that field. Zeroing the rest leaves fields such as rad at 0 until a caller
// sets them. Callers build a new record for each access, since a call may change it: dataSize
// comes back as the number of bytes read.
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

namespace ctl = linuxaux::ctl;

// Prints the full code where Show would reduce it to "ok" or "refused", so the test can tell one
// refusal from another.
void ShowCode(const char* call, CtlResult result) {
    std::printf("%s -> 0x%08X\n", call, static_cast<unsigned>(result));
}

// What the library says of the display on the output and of the output itself, and how it
// answers for self refresh, which it does not offer.
void ProbeProperties(CtlDisplayOutputHandle output) {
    using DisplayCall = CtlResult (*)(CtlDisplayOutputHandle, ctl::DisplayRecord*);
    using EncoderCall = CtlResult (*)(CtlDisplayOutputHandle, ctl::EncoderRecord*);
    using PowerCall = CtlResult (*)(CtlDisplayOutputHandle, ctl::PowerOptimizationRecord*);
    const auto display = Entry<DisplayCall>("ctlGetDisplayProperties");
    // dlsym matches this string exactly, so it has to keep the spelling that the library exports.
    const auto encoder = Entry<EncoderCall>("ctlGetAdaperDisplayEncoderProperties");
    const auto getPower = Entry<PowerCall>("ctlGetPowerOptimizationSetting");
    const auto setPower = Entry<PowerCall>("ctlSetPowerOptimizationSetting");

    ctl::DisplayRecord displayRecord{};
    // The fill makes a field that the library leaves unwritten stand out in the printed line,
    // where a zero could pass for an answer. The size and version are set after it, as the call's
    // input.
    std::memset(&displayRecord, 0xEE, sizeof displayRecord);
    displayRecord.size = ctl::kDisplayRecordSize;
    displayRecord.version = 0;
    const CtlResult displayResult = display(output, &displayRecord);
    std::printf("display properties -> %s type %d attached %d active %d converter %d\n",
                displayResult == kCtlResultSuccess ? "ok" : "refused", displayRecord.type,
                (displayRecord.configFlags & ctl::kDisplayAttached) != 0,
                (displayRecord.configFlags & ctl::kDisplayActive) != 0,
                displayRecord.converterOutput);
    // One byte short of the full record; the results above are already printed, so reusing the
    // record loses nothing.
    displayRecord.size = ctl::kDisplayRecordSize - 1;
    Show("display properties size 199", display(output, &displayRecord));
    Show("display properties of a made-up output",
         display(reinterpret_cast<CtlDisplayOutputHandle>(&displayRecord), &displayRecord));

    ctl::EncoderRecord encoderRecord{};
    std::memset(&encoderRecord, 0xEE, sizeof encoderRecord);
    encoderRecord.size = ctl::kEncoderRecordSize;
    encoderRecord.version = 0;
    const CtlResult encoderResult = encoder(output, &encoderRecord);
    std::printf("encoder properties -> %s type %d internal %d\n",
                encoderResult == kCtlResultSuccess ? "ok" : "refused", encoderRecord.type,
                (encoderRecord.configFlags & ctl::kEncoderInternal) != 0);
    encoderRecord.size = 0;
    Show("encoder properties size 0", encoder(output, &encoderRecord));

    ctl::PowerOptimizationRecord power{};
    power.size = ctl::kPowerOptimizationRecordSize;
    power.feature = ctl::kPowerFeaturePsr;
    ShowCode("get self refresh", getPower(output, &power));
    // The set call reuses the record of the get call, so enable is written again in case that call
    // changed it.
    power.enable = false;
    ShowCode("set self refresh off", setPower(output, &power));
    power.size = 40;
    Show("get self refresh size 40", getPower(output, &power));
}

// One write of 48 bytes, which the kernel may take in part; then the same bytes read back.
int ProbeWrite(CtlDisplayOutputHandle output) {
    const auto access = Entry<PfnCtlAUXAccess>(kCtlAUXAccessName);
    // Read fills in the common fields, and only the operation is switched to a write afterwards.
    CtlAuxAccessArgs args = Read(0x30000, 48);
    args.opType = kCtlAuxWrite;
    for (std::uint32_t i = 0; i < 48; ++i) {
        // Gives 0xA0 to 0xCF, all different and none zero, so a missing, shifted or repeated
        // stretch shows in the comparison.
        args.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    Show("write 48 at 0x30000", access(output, &args));
    std::uint8_t back[48] = {};
    std::uint32_t got = 0;
    // Each pass asks for what is still missing and advances by what came back: with 16 bytes a
    // call, the addresses are 0x30000, 0x30010 and 0x30020. A successful read of no bytes has to
    // end the loop too, or it would never finish.
    while (got < 48) {
        CtlAuxAccessArgs read = Read(0x30000 + got, 48 - got);
        if (access(output, &read) != kCtlResultSuccess || read.dataSize == 0) {
            break;
        }
        std::memcpy(back + got, read.data, read.dataSize);
        got += read.dataSize;
    }
    // A loop that broke off early leaves got below 48, which counts as other bytes whatever the
    // buffer holds.
    std::printf("read back %s\n", got == 48 && std::memcmp(back, args.data, 48) == 0
                                      ? "the same 48 bytes"
                                      : "other bytes");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The order matters: argv[1] is used only once the argument count is known to be right. A
    // library that fails to load ends in the same usage message and exit code 2.
    if (argc < 2 || argc > 3 || (g_library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) == nullptr) {
        std::fprintf(stderr, "usage: record-probe LIBRARY [write]\n");
        return 2;
    }
    // Any other third argument is ignored and the ordinary probe runs.
    const bool writing = argc == 3 && std::strcmp(argv[2], "write") == 0;
    const auto init = Entry<PfnCtlInit>(kCtlInitName);
    const auto devices = Entry<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
    const auto outputs = Entry<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
    const auto access = Entry<PfnCtlAUXAccess>(kCtlAUXAccessName);
    const auto close = Entry<PfnCtlClose>(kCtlCloseName);

    CtlApiHandle api = nullptr;
    CtlInitArgs initArgs{};
    initArgs.appVersion = kCtlAppVersion;
    // The wrong sizes, one below the right 36 and others further off, come before the valid call,
    // so no session is open yet when they are tried.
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
    // With no list to fill, this call asks only for the number of adapters.
    Show("devices count", devices(api, &count, nullptr));
    // On input the count says how many handles fit. There is room for one, so the number found by
    // the call before must not stay in it.
    count = 1;
    Show("devices list", devices(api, &count, &adapter));
    CtlDisplayOutputHandle output = nullptr;
    count = 1;
    Show("outputs list", outputs(adapter, &count, &output));
    // The address of a local variable is a non-null handle that the library never gave out.
    Show("outputs of a made-up adapter",
         outputs(reinterpret_cast<CtlDeviceAdapterHandle>(&count), &count, &output));
    // Write mode closes and unloads on its own path and skips the property and malformed-record
    // calls below.
    if (writing) {
        ProbeWrite(output);
        close(api);
        ::dlclose(g_library);
        return 0;
    }
    ProbeProperties(output);

    CtlAuxAccessArgs args = Read(0x00000, 16);
    Show("read 16 at 0x00000", access(output, &args));
    args = Read(0x00000, 16);
    args.size = 175;
    Show("aux size 175", access(output, &args));
    args = Read(0x00000, 133);
    Show("read 133 bytes", access(output, &args));
    // Two bytes from 0xFFFFF would reach 0x100000, beyond the 20-bit AUX address range; the single
    // byte read next is the last that fits.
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
    // The output handle outlives its session here, so this call and the second close must follow
    // the first close. The library stays loaded until both have returned, since they still run its
    // code.
    args = Read(0x00000, 1);
    Show("read after close", access(output, &args));
    Show("close again", close(api));
    ::dlclose(g_library);
    return 0;
}

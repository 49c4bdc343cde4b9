// A small program's own use of the graphics runtime beside the AUX layer, written to our
// declarations of the runtime's API and in the way its public samples use it: ctlInit, the first
// output of the first adapter, native AUX transactions, ctlClose. It loads the runtime by the
// layer's rule, so that it meets the same library the layer does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"
#include "platform/module.h"

class RuntimeCaller {
  public:
    RuntimeCaller() {
        static const int anchor = 0;
        library_ = platform::LoadTrustedRuntime(kControlLibBaseName, &anchor);
    }
    ~RuntimeCaller() {
        if (api_ != nullptr) {
            Close();
        }
        platform::UnloadModule(library_);
    }
    RuntimeCaller(const RuntimeCaller&) = delete;
    RuntimeCaller& operator=(const RuntimeCaller&) = delete;

    // The name of the runtime's answer to the first call that failed; empty when all succeeded.
    std::string Open() {
        if (library_ == nullptr) {
            return "no runtime";
        }
        CtlInitArgs args{};
        args.size = sizeof args;
        args.appVersion = kCtlAppVersion;
        std::uint32_t count = 0;
        CtlResult result = Fn<PfnCtlInit>(kCtlInitName)(&args, &api_);
        if (result == kCtlResultSuccess) {
            result = Fn<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName)(api_, &count, nullptr);
        }
        CtlDeviceAdapterHandle adapter = nullptr;
        if (result == kCtlResultSuccess && count != 0) {
            count = 1;
            result = Fn<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName)(api_, &count, &adapter);
        }
        auto outputs = Fn<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
        if (result == kCtlResultSuccess && adapter != nullptr &&
            (result = outputs(adapter, &(count = 0), nullptr)) == kCtlResultSuccess && count != 0) {
            result = outputs(adapter, &(count = 1), &output_);
        }
        return result == kCtlResultSuccess ? std::string() : gpuaux::CtlResultName(result);
    }

    CtlResult Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        CtlAuxAccessArgs args = Args(kCtlAuxWrite, address, bytes.size());
        std::memcpy(args.data, bytes.data(), bytes.size());
        return Fn<PfnCtlAUXAccess>(kCtlAUXAccessName)(output_, &args);
    }

    // The bytes read, or none when the runtime refused.
    std::vector<std::uint8_t> Read(std::uint32_t address, std::size_t length) {
        CtlAuxAccessArgs args = Args(kCtlAuxRead, address, length);
        if (Fn<PfnCtlAUXAccess>(kCtlAUXAccessName)(output_, &args) != kCtlResultSuccess) {
            return {};
        }
        return std::vector<std::uint8_t>(args.data, args.data + args.dataSize);
    }

    // The name of the runtime's answer, as its header spells it.
    std::string Close() {
        const CtlResult result = Fn<PfnCtlClose>(kCtlCloseName)(api_);
        api_ = nullptr;
        return gpuaux::CtlResultName(result);
    }

  private:
    template <typename Pfn>
    Pfn Fn(const char* name) const {
        return reinterpret_cast<Pfn>(platform::FindSymbol(library_, name));
    }

    static CtlAuxAccessArgs Args(std::int32_t op, std::uint32_t address, std::size_t length) {
        CtlAuxAccessArgs args{};
        args.size = sizeof args;
        args.opType = op;
        args.flags = kCtlAuxNative;
        args.address = address;
        args.dataSize = static_cast<std::uint32_t>(length);
        return args;
    }

    platform::ModuleHandle library_ = nullptr;
    CtlApiHandle api_ = nullptr;
    CtlDisplayOutputHandle output_ = nullptr;
};

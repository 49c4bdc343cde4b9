// Intel's graphics control library behind the seam: it finds the panel as the runtime's samples
// find an internal display and keeps Panel Self Refresh off while the layer is open.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gpuaux/control_lib_api.h"
#include "gpuaux/ctl_result.h"
#include "gpuaux/graphics_runtime.h"
#include "gpuaux/library_hints.h"
#include "gpuaux/psr_scope.h"

namespace gpuaux {
namespace {

template <typename Handle>
Handle* AllocateHandleList(std::uint32_t count) {
    return static_cast<Handle*>(AllocateRuntimeList(count, sizeof(Handle)));
}

template <typename Handle>
void FreeHandleList(Handle*& list) {
    std::free(list);
    list = nullptr;
}

const char* PsrText(LowPowerState state) {
    switch (state) {
        case LowPowerState::kUnknown:
            break;
        case LowPowerState::kNotOffered:
            return "not offered for this panel";
        case LowPowerState::kOff:
            return "off";
        case LowPowerState::kSwitchedOff:
            return "off, and on again at the close";
        case LowPowerState::kStillOn:
            return "on, and could not be switched off; transfers may fail";
        case LowPowerState::kUnreadable:
            return "could not be read; transfers may fail if it is on";
        case LowPowerState::kLeftOff:
            return "off: it could not be switched on again";
    }
    return "unknown";
}

const RuntimeFacts kIntelFacts{
    "Intel control library",
    "intel-control-library",
    "output",
    "Control library",
    "an internal, attached, active DisplayPort output",
    "Panel Self Refresh",
    "Panel Self Refresh of the panel",
    "off",
    "on again",
    &PsrText,
    false,
    "Panel Self Refresh could not be switched on again for the panel: it stays off, and the panel "
    "draws more power until it is on; switch it back on in the graphics driver's settings",
};

RuntimeFailureSink g_intelNote = nullptr;

// "ctlAUXAccess returned 0x48000014 (CTL_RESULT_ERROR_AUX_TIMEOUT)".
std::string IntelFailureText(CtlResult result, const char* call) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(result));
    const char* name = CtlResultName(result);
    return std::string(call) + " returned " + number + " (" +
           (name != nullptr ? name : "a value the runtime's header does not name") + ")";
}

RuntimeFailure Failure(CtlResult result, const char* call) {
    return {&kIntelFacts, result, call, kNoAuxStatus, IntelFailureText(result, call), {}, {}};
}

void NoteFailure(CtlResult result, const char* call) {
    g_intelNote(Failure(result, call));
}

// A failed call of the runtime is kept for a person to read; the opening's own result says no
// more than which step failed.
bool Succeeded(CtlResult result, const char* call) {
    if (result != kCtlResultSuccess) {
        NoteFailure(result, call);
    }
    return result == kCtlResultSuccess;
}

// The built-in panel is the internal DisplayPort output that drives a picture. A port the
// runtime merely lists, an external monitor or an HDMI output must never receive the TCON's
// erase and program frames.
bool IsPanelOutput(const OutputSeen& seen) {
    return seen.propertiesRead && seen.connector == ConnectorKind::kDisplayPort && seen.attached &&
           seen.active && seen.internal;
}

// The runtime has no type of its own for an embedded panel: the panel is a DisplayPort output
// whose encoder says it is internal.
ConnectorKind IntelConnector(std::int32_t type) {
    switch (type) {
        case kCtlOutputInvalid:
            return ConnectorKind::kUnknown;
        case kCtlOutputDisplayPort:
            return ConnectorKind::kDisplayPort;
        case kCtlOutputHdmi:
            return ConnectorKind::kHdmi;
        case kCtlOutputDvi:
            return ConnectorKind::kDvi;
        case kCtlOutputMipi:
            return ConnectorKind::kMipi;
        case kCtlOutputCrt:
            return ConnectorKind::kVga;
        default:
            return ConnectorKind::kOther;
    }
}

// The EDID's EEPROM on the sink's DDC bus, in the 8-bit address form the runtime's I2C-over-AUX
// sample uses (0x50 shifted left), read 16 bytes a transaction, I2C over AUX's largest.
constexpr std::uint32_t kEdidI2cAddress = 0x50 << 1;
constexpr std::uint32_t kEdidBlock = 128;

class PsrPause : public LowPowerPause {
  public:
    PsrPause(CtlDisplayOutputHandle output, PfnCtlPowerSetting get, PfnCtlPowerSetting set)
        : scope_(output, get, set, &NoteFailure) {}
    LowPowerState State() const override { return scope_.State(); }
    bool Restore() override { return scope_.Restore(); }

  private:
    PsrOffScope scope_;
};

class IntelControlLibrary : public GraphicsRuntime {
  public:
    IntelControlLibrary() : GraphicsRuntime(kControlLibBaseName, kCtlInitName) {}
    const RuntimeFacts& Facts() const override { return kIntelFacts; }

    PanelSearch FindPanel(LayerReport& report) override {
        CloseEarlierStart();
        std::uint32_t deviceCount = 0;
        CtlInitArgs initArgs{};
        initArgs.size = sizeof(CtlInitArgs);
        initArgs.version = 0;
        initArgs.appVersion = kCtlAppVersion;
        initArgs.flags = 0;
        initArgs.applicationId = {};  // the runtime's default application
        auto init = Lookup<PfnCtlInit>(kCtlInitName);
        if (init == nullptr || !Succeeded(init(&initArgs, &api_), kCtlInitName)) {
            return {OpenOutcome::kLibraryUnavailable, 0};
        }
        if (!EnumerateDevices(deviceCount) || deviceCount == 0) {
            return {OpenOutcome::kLibraryUnavailable, 0};
        }
        auto* devices = AllocateHandleList<CtlDeviceAdapterHandle>(deviceCount);
        if (devices == nullptr) {
            // The library stays loaded and started; only the close releases it. Lists of an
            // earlier opening go now, so that the layer counts as closed for transactions.
            FreeHandleList(outputs_);
            FreeHandleList(devices_);
            return {OpenOutcome::kDeviceListNoMemory, 0};
        }
        FreeHandleList(devices_);
        devices_ = devices;
        if (!EnumerateDevices(deviceCount) || deviceCount == 0 ||
            std::find(devices, devices + deviceCount, nullptr) != devices + deviceCount) {
            return {OpenOutcome::kLibraryUnavailable, 0};
        }
        return FindPanelOutput(deviceCount, report);
    }

    PanelOutputIndex Panel() const override { return chosen_; }

    std::unique_ptr<LowPowerPause> PauseLowPower() override {
        return std::unique_ptr<LowPowerPause>(
            new (std::nothrow) PsrPause(panel_, Lookup<PfnCtlPowerSetting>(kCtlGetPowerSettingName),
                                        Lookup<PfnCtlPowerSetting>(kCtlSetPowerSettingName)));
    }

    bool Transact(RuntimeTransaction& transaction) override {
        if (access_ == nullptr) {
            access_ = Lookup<PfnCtlAUXAccess>(kCtlAUXAccessName);
        }
        if (panel_ == nullptr || access_ == nullptr) {
            return false;
        }
        CtlAuxAccessArgs args;
        std::memset(&args, 0, sizeof args);
        args.size = sizeof(CtlAuxAccessArgs);
        args.opType = transaction.write ? kCtlAuxWrite : kCtlAuxRead;
        args.flags = kCtlAuxNative;
        args.address = transaction.address;
        args.dataSize = transaction.length;
        if (transaction.write) {
            std::memcpy(args.data, transaction.data, transaction.length);
        }
        const CtlResult result = access_(panel_, &args);
        transaction.result = result;
        if (result != kCtlResultSuccess) {
            NoteAuxFailure(result);
            transaction.returned = 0;
            return false;
        }
        if (!transaction.write) {
            transaction.returned = std::min(args.dataSize, transaction.length);
            std::memcpy(transaction.data, args.data, transaction.returned);
        }
        return true;
    }

    // A library of our own may hold the panel's EDID as the kernel read it; a driver's runtime
    // is asked over I2C over AUX, as its header and samples read the EDID of a DisplayPort sink:
    // the word address set by a write, then the bytes read on.
    std::optional<std::vector<std::uint8_t>> ReadEdid() override {
        if (panel_ == nullptr) {
            return std::nullopt;
        }
        if (void* held = OptionalEntry(kOutputEdidName)) {
            return OutputEdidFrom(held, panel_);
        }
        std::vector<std::uint8_t> edid;
        std::uint8_t start = 0;
        if (!I2cOverAux(true, &start, 1, true)) {
            return std::nullopt;
        }
        // Without E-DDC's segment pointer the bus reaches the first two blocks: the base block
        // and one extension, which is as many as a notebook's panel carries.
        std::uint32_t blocks = 1;
        for (std::uint32_t block = 0; block < blocks; ++block) {
            edid.resize((block + 1) * kEdidBlock);
            for (std::uint32_t done = 0; done < kEdidBlock; done += kMaxAuxPayload) {
                const bool last = block + 1 == blocks && done + kMaxAuxPayload == kEdidBlock;
                if (!I2cOverAux(false, edid.data() + block * kEdidBlock + done, kMaxAuxPayload,
                                !last)) {
                    return std::nullopt;
                }
            }
            if (block == 0 && edid[126] != 0) {
                blocks = 2;
            }
        }
        return edid;
    }

    void Close() override {
        if (library_.Loaded() && api_ != nullptr) {
            if (auto close = Lookup<PfnCtlClose>(kCtlCloseName)) {
                close(api_);
            }
        }
        library_.Unload();
        access_ = nullptr;
        api_ = nullptr;
        panel_ = nullptr;
        FreeHandleList(outputs_);
        FreeHandleList(devices_);
    }

    LayerSnapshot Holding() const override {
        return {library_.Loaded(), devices_ != nullptr, outputs_ != nullptr, 0};
    }

  private:
    // The opening's entry points are looked up where they are called; a missing one counts as
    // that call failing.
    // A refused transaction says more than its result: the kernel's word, below a library over
    // the kernel's devices, and whether rights were missing.
    void NoteAuxFailure(CtlResult result) {
        RuntimeFailure failure = Failure(result, kCtlAUXAccessName);
        if (auto kernel = KernelErrorFrom(OptionalEntry(kAuxLastKernelErrorName))) {
            failure.kernelError = *kernel;
        }
        if (result == kCtlInsufficientPermissions) {
            failure.rights = OptionalEntry(kAuxDeviceReportName) != nullptr
                                 ? RightsRefusal::kKernelDevice
                                 : RightsRefusal::kAdministrator;
        }
        g_intelNote(failure);
    }

    // One I2C-over-AUX transaction to the EDID's address; `more` keeps the I2C transaction open
    // for the next one (the runtime's middle-of-transaction flag). The bytes answered must be all
    // of them: an EDID read short is no EDID.
    bool I2cOverAux(bool write, std::uint8_t* bytes, std::uint32_t size, bool more) {
        if (access_ == nullptr) {
            access_ = Lookup<PfnCtlAUXAccess>(kCtlAUXAccessName);
        }
        if (access_ == nullptr) {
            return false;
        }
        CtlAuxAccessArgs args;
        std::memset(&args, 0, sizeof args);
        args.size = sizeof(CtlAuxAccessArgs);
        args.opType = write ? kCtlAuxWrite : kCtlAuxRead;
        args.flags = more ? kCtlAuxI2cMiddleOfTransaction : kCtlAuxI2c;
        args.address = kEdidI2cAddress;
        args.dataSize = size;
        if (write) {
            std::memcpy(args.data, bytes, size);
        }
        if (!Succeeded(access_(panel_, &args), kCtlAUXAccessName)) {
            return false;
        }
        if (!write) {
            if (args.dataSize != size) {
                return false;
            }
            std::memcpy(bytes, args.data, size);
        }
        return true;
    }

    bool EnumerateDevices(std::uint32_t& count) {
        auto enumerate = Lookup<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
        return enumerate != nullptr &&
               Succeeded(enumerate(api_, &count, devices_), kCtlEnumerateDevicesName);
    }

    bool EnumerateOutputs(CtlDeviceAdapterHandle device, std::uint32_t& count,
                          CtlDisplayOutputHandle* list) {
        auto enumerate = Lookup<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
        return enumerate != nullptr &&
               Succeeded(enumerate(device, &count, list), kCtlEnumerateDisplayOutputsName);
    }

    // What the runtime says of one output. A property call that is missing or fails leaves the
    // output unread, and an unread output is never taken.
    OutputSeen Examine(std::uint32_t adapter, std::uint32_t position,
                       CtlDisplayOutputHandle output) {
        OutputSeen seen{adapter, position, false, ConnectorKind::kUnknown,
                        false,   false,    false, &kIntelFacts};
        if (output == nullptr) {
            return seen;
        }
        CtlDisplayProperties display{};
        display.size = sizeof display;
        CtlEncoderProperties encoder{};
        encoder.size = sizeof encoder;
        auto getDisplay = Lookup<PfnCtlGetDisplayProperties>(kCtlGetDisplayPropertiesName);
        auto getEncoder = Lookup<PfnCtlGetEncoderProperties>(kCtlGetEncoderPropertiesName);
        if (getDisplay == nullptr || getEncoder == nullptr ||
            !Succeeded(getDisplay(output, &display), kCtlGetDisplayPropertiesName) ||
            !Succeeded(getEncoder(output, &encoder), kCtlGetEncoderPropertiesName)) {
            return seen;
        }
        seen.propertiesRead = true;
        seen.connector = IntelConnector(display.type);
        seen.attached = (display.displayConfigFlags & kCtlDisplayAttached) != 0;
        seen.active = (display.displayConfigFlags & kCtlDisplayActive) != 0;
        seen.internal = (encoder.encoderConfigFlags & kCtlEncoderInternalDisplay) != 0;
        return seen;
    }

    // Walks every output of every adapter, since the runtime lists neither in a documented
    // order, and keeps the one output that is the panel. None, or more than one, and no output is
    // taken.
    PanelSearch FindPanelOutput(std::uint32_t deviceCount, LayerReport& report) {
        std::uint32_t panels = 0;
        for (std::uint32_t adapter = 0; adapter < deviceCount; ++adapter) {
            std::uint32_t count = 0;
            if (!EnumerateOutputs(devices_[adapter], count, nullptr)) {
                return {OpenOutcome::kOutputsUnavailable, panels};
            }
            if (count == 0) {
                continue;
            }
            auto* list = AllocateHandleList<CtlDisplayOutputHandle>(count);
            if (list == nullptr) {
                return {OpenOutcome::kOutputListNoMemory, panels};
            }
            if (!EnumerateOutputs(devices_[adapter], count, list)) {
                FreeHandleList(list);
                return {OpenOutcome::kOutputsUnavailable, panels};
            }
            bool keep = false;
            for (std::uint32_t position = 0; position < count; ++position) {
                const OutputSeen seen = Examine(adapter, position, list[position]);
                NoteSeen(report, seen);
                if (IsPanelOutput(seen) && ++panels == 1) {
                    panel_ = list[position];
                    chosen_ = {adapter, position};
                    keep = true;
                }
            }
            if (keep) {
                outputs_ = list;
            } else {
                FreeHandleList(list);
            }
        }
        return {OpenOutcome::kOpen, panels};
    }

    // The runtime counts its openings: a second start without a close would keep the first one
    // open until the process ends. The layer has put back what the first opening paused.
    void CloseEarlierStart() {
        if (api_ != nullptr) {
            if (auto close = Lookup<PfnCtlClose>(kCtlCloseName)) {
                close(api_);
            }
            api_ = nullptr;
        }
        panel_ = nullptr;
        chosen_ = {};
        access_ = nullptr;
        FreeHandleList(outputs_);
    }

    CtlApiHandle api_ = nullptr;
    CtlDeviceAdapterHandle* devices_ = nullptr;
    // The output list of the adapter that holds the panel, and the panel's output in it.
    CtlDisplayOutputHandle* outputs_ = nullptr;
    CtlDisplayOutputHandle panel_ = nullptr;
    PanelOutputIndex chosen_{};
    // Found once per loading: an entry point does not move while the library stays loaded, and
    // a look-up per transaction cost more than the rest of the layer's work on it.
    PfnCtlAUXAccess access_ = nullptr;
};

}  // namespace

std::unique_ptr<GraphicsRuntime> MakeIntelControlLibrary(RuntimeFailureSink note) {
    g_intelNote = note;
    return std::unique_ptr<GraphicsRuntime>(new (std::nothrow) IntelControlLibrary);
}

}  // namespace gpuaux

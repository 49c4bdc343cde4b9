#include "gpuaux/aux_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "gpuaux/aux_record.h"
#include "gpuaux/control_lib_api.h"
#include "gpuaux/psr_scope.h"
#include "platform/exclusive_lock.h"
#include "platform/module.h"

namespace gpuaux {
namespace {

// Process-wide, like the runtime it wraps: every form of the layer in this module shares it.
struct LayerState {
    platform::ModuleHandle library = nullptr;
    CtlApiHandle api = nullptr;
    CtlDeviceAdapterHandle* devices = nullptr;
    // The output list of the adapter that holds the panel, and the panel's output in it.
    CtlDisplayOutputHandle* outputs = nullptr;
    CtlDisplayOutputHandle panel = nullptr;
    // Found once per loading: an entry point does not move while the library stays loaded, and
    // a look-up per transaction cost more than the rest of the layer's work on it.
    PfnCtlAUXAccess access = nullptr;
    std::uint64_t transactions = 0;
    // Owned, and freed by the release like the lists: the state must need no destructor, since
    // a program may release the layer from the destructor of a static of its own.
    platform::MachineLock* panelLock = nullptr;
    char lockProblem[256] = {};
    PsrOffScope* psr = nullptr;  // owned, like the lock
    LayerReport report = {};
};
LayerState g_state;

// Any object of this module; its address tells the loader which module holds the layer.
const int kModuleAnchor = 0;

void* AllocateZeroedHandles(std::size_t count, std::size_t handleSize) {
    // calloc refuses a product that overflows, which then counts as a failed allocation.
    return std::calloc(count, handleSize);
}
HandleListAllocator g_allocateHandles = &AllocateZeroedHandles;

template <typename Handle>
Handle* AllocateHandleList(std::uint32_t count) {
    return static_cast<Handle*>(g_allocateHandles(count, sizeof(Handle)));
}

template <typename Handle>
void FreeHandleList(Handle*& list) {
    std::free(list);
    list = nullptr;
}

// The opening's entry points are looked up where they are called; a missing one counts as that
// call failing.
template <typename Fn>
Fn Lookup(const char* name) {
    return reinterpret_cast<Fn>(platform::FindSymbol(g_state.library, name));
}

void NoteRuntimeFailure(CtlResult result, const char* call) {
    g_state.report.runtimeResult = result;
    g_state.report.runtimeCall = call;
}

// A failed call of the runtime is kept for a person to read; the opening's own result says no
// more than which step failed.
bool Succeeded(CtlResult result, const char* call) {
    if (result != kCtlResultSuccess) {
        NoteRuntimeFailure(result, call);
    }
    return result == kCtlResultSuccess;
}

bool EnumerateDevices(std::uint32_t& count) {
    auto enumerate = Lookup<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
    return enumerate != nullptr &&
           Succeeded(enumerate(g_state.api, &count, g_state.devices), kCtlEnumerateDevicesName);
}

bool EnumerateOutputs(CtlDeviceAdapterHandle device, std::uint32_t& count,
                      CtlDisplayOutputHandle* list) {
    auto enumerate = Lookup<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
    return enumerate != nullptr &&
           Succeeded(enumerate(device, &count, list), kCtlEnumerateDisplayOutputsName);
}

// What the runtime says of one output. A property call that is missing or fails leaves the output
// unread, and an unread output is never taken.
OutputSeen Examine(std::uint32_t adapter, std::uint32_t position, CtlDisplayOutputHandle output) {
    OutputSeen seen{adapter, position, false, kCtlOutputInvalid, false, false, false};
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
    seen.type = display.type;
    seen.attached = (display.displayConfigFlags & kCtlDisplayAttached) != 0;
    seen.active = (display.displayConfigFlags & kCtlDisplayActive) != 0;
    seen.internal = (encoder.encoderConfigFlags & kCtlEncoderInternalDisplay) != 0;
    return seen;
}

// The built-in panel is the internal DisplayPort output that drives a picture. A port the
// runtime merely lists, an external monitor or an HDMI output must never receive the TCON's
// erase and program frames.
bool IsThePanel(const OutputSeen& seen) {
    return seen.propertiesRead && seen.type == kCtlOutputDisplayPort && seen.attached &&
           seen.active && seen.internal;
}

void NoteSeen(const OutputSeen& seen) {
    LayerReport& report = g_state.report;
    if (report.outputsSeen < kMaxOutputsSeen) {
        report.seen[report.outputsSeen++] = seen;
    }
}

// Walks every output of every adapter, since the runtime lists neither in a documented order, and
// keeps the one output that is the panel. None, or more than one, and no output is taken.
OpenOutcome FindPanelOutput(std::uint32_t deviceCount) {
    std::uint32_t panels = 0;
    for (std::uint32_t adapter = 0; adapter < deviceCount; ++adapter) {
        std::uint32_t count = 0;
        if (!EnumerateOutputs(g_state.devices[adapter], count, nullptr)) {
            return OpenOutcome::kOutputsUnavailable;
        }
        if (count == 0) {
            continue;
        }
        auto* list = AllocateHandleList<CtlDisplayOutputHandle>(count);
        if (list == nullptr) {
            return OpenOutcome::kOutputListNoMemory;
        }
        if (!EnumerateOutputs(g_state.devices[adapter], count, list)) {
            FreeHandleList(list);
            return OpenOutcome::kOutputsUnavailable;
        }
        bool keep = false;
        for (std::uint32_t position = 0; position < count; ++position) {
            const OutputSeen seen = Examine(adapter, position, list[position]);
            NoteSeen(seen);
            if (IsThePanel(seen) && ++panels == 1) {
                g_state.panel = list[position];
                g_state.report.panelAdapter = adapter;
                g_state.report.panelOutput = position;
                keep = true;
            }
        }
        if (keep) {
            g_state.outputs = list;
        } else {
            FreeHandleList(list);
        }
    }
    if (panels != 1) {
        return OpenOutcome::kOutputsUnavailable;
    }
    g_state.report.panelFound = true;
    return OpenOutcome::kOpen;
}

// Put back before the runtime is closed: the setting lives in the graphics driver, and a closed
// runtime can no longer change it.
void RestorePsr() {
    delete g_state.psr;
    g_state.psr = nullptr;
}

void SuspendPsr() {
    g_state.psr = new (std::nothrow)
        PsrOffScope(g_state.panel, Lookup<PfnCtlPowerSetting>(kCtlGetPowerSettingName),
                    Lookup<PfnCtlPowerSetting>(kCtlSetPowerSettingName), &NoteRuntimeFailure);
    g_state.report.psr = g_state.psr != nullptr ? g_state.psr->State() : PsrState::kUnknown;
}

// The runtime counts its openings: a second start without a close would keep the first one open
// until the process ends. What the first opening holds goes first.
void CloseEarlierStart() {
    RestorePsr();
    if (g_state.api != nullptr) {
        if (auto close = Lookup<PfnCtlClose>(kCtlCloseName)) {
            close(g_state.api);
        }
        g_state.api = nullptr;
    }
    g_state.panel = nullptr;
    g_state.access = nullptr;
    FreeHandleList(g_state.outputs);
}

void NoteLockProblem(const std::string& problem) {
    const std::size_t length = std::min(problem.size(), sizeof g_state.lockProblem - 1);
    std::memcpy(g_state.lockProblem, problem.data(), length);
    g_state.lockProblem[length] = '\0';
}

// Null when the library says its panel is this process's own.
std::optional<std::string> PanelLockName() {
    auto named = Lookup<PfnPanelLockName>(kPanelLockNameName);
    if (named == nullptr) {
        return std::string(kMachinePanelLockName);
    }
    char buffer[80] = {};
    const std::uint32_t length = named(buffer, sizeof buffer);
    if (length == 0) {
        return std::nullopt;
    }
    // A name too long for the buffer is refused as a name, rather than cut to another one.
    return length < sizeof buffer ? std::string(buffer, length) : std::string("?");
}

void DropPanelLock() {
    delete g_state.panelLock;
    g_state.panelLock = nullptr;
}

OpenOutcome ClaimPanel() {
    NoteLockProblem({});
    const std::optional<std::string> name = PanelLockName();
    if (!name) {
        DropPanelLock();
        return OpenOutcome::kOpen;
    }
    if (g_state.panelLock != nullptr && g_state.panelLock->Name() == *name) {
        return OpenOutcome::kOpen;
    }
    DropPanelLock();
    platform::MachineLock lock = platform::MachineLock::TryTake(*name);
    switch (lock.State()) {
        case platform::LockState::kHeld:
            g_state.panelLock = new (std::nothrow) platform::MachineLock(std::move(lock));
            if (g_state.panelLock == nullptr) {
                NoteLockProblem("no memory for the panel's lock");
                return OpenOutcome::kPanelLockFailed;
            }
            return OpenOutcome::kOpen;
        case platform::LockState::kBusy:
            return OpenOutcome::kPanelInUse;
        case platform::LockState::kFailed:
            break;
    }
    NoteLockProblem(lock.Error());
    return OpenOutcome::kPanelLockFailed;
}

// A write shows the bytes offered, a read those answered; a read answered with none has failed in
// the layer, whatever the library said.
void RecordLibraryCall(const CtlAuxAccessArgs& args, std::uint32_t asked, CtlResult result) {
    const bool write = args.opType == kCtlAuxWrite;
    const bool ok = result == kCtlResultSuccess;
    const std::uint32_t shown = write ? asked : ok ? std::min(args.dataSize, asked) : 0;
    RecordCall({write, args.address, asked, std::span(args.data, std::min(shown, kMaxAuxPayload)),
                ok && (write || shown != 0 || asked == 0), ok ? 0 : result});
}

OpenOutcome FailOpening(OpenOutcome outcome) {
    ReleaseLayer();
    return outcome;
}

}  // namespace

OpenOutcome OpenLayer() {
    g_state.report = {};
    std::uint32_t deviceCount = 0;
    CtlInitArgs initArgs{};
    initArgs.size = sizeof(CtlInitArgs);
    initArgs.version = 0;
    initArgs.appVersion = kCtlAppVersion;
    initArgs.flags = 0;
    initArgs.applicationId = {};  // the runtime's default application

    if (g_state.library == nullptr) {
        g_state.library = platform::LoadTrustedRuntime(kControlLibBaseName, &kModuleAnchor);
        if (g_state.library == nullptr) {
            return FailOpening(OpenOutcome::kLibraryUnavailable);
        }
    }

    // Before the library starts: starting it may already reach the panel.
    if (const OpenOutcome claimed = ClaimPanel(); claimed != OpenOutcome::kOpen) {
        return FailOpening(claimed);
    }

    CloseEarlierStart();
    auto init = Lookup<PfnCtlInit>(kCtlInitName);
    if (init == nullptr || !Succeeded(init(&initArgs, &g_state.api), kCtlInitName)) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }

    if (!EnumerateDevices(deviceCount) || deviceCount == 0) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }
    auto* devices = AllocateHandleList<CtlDeviceAdapterHandle>(deviceCount);
    if (devices == nullptr) {
        // The library stays loaded and started; only the close releases it. Lists of an earlier
        // opening go now, so that the layer counts as closed for transactions.
        FreeHandleList(g_state.outputs);
        FreeHandleList(g_state.devices);
        return OpenOutcome::kDeviceListNoMemory;
    }
    FreeHandleList(g_state.devices);
    g_state.devices = devices;
    if (!EnumerateDevices(deviceCount) || deviceCount == 0 ||
        std::find(devices, devices + deviceCount, nullptr) != devices + deviceCount) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }

    if (const OpenOutcome found = FindPanelOutput(deviceCount); found != OpenOutcome::kOpen) {
        return FailOpening(found);
    }
    SuspendPsr();
    g_state.access = Lookup<PfnCtlAUXAccess>(kCtlAUXAccessName);
    const PanelOutputIndex chosen = ChosenPanelOutput();
    StartRecording(g_state.library, chosen.adapter, chosen.output);
    return OpenOutcome::kOpen;
}

void ReleaseLayer() {
    RestorePsr();
    if (g_state.library != nullptr && g_state.api != nullptr) {
        if (auto close = Lookup<PfnCtlClose>(kCtlCloseName)) {
            close(g_state.api);
        }
    }
    platform::UnloadModule(g_state.library);
    g_state.library = nullptr;
    DropPanelLock();
    g_state.access = nullptr;
    g_state.api = nullptr;
    g_state.panel = nullptr;
    FreeHandleList(g_state.outputs);
    FreeHandleList(g_state.devices);
}

AuxOutcome Transact(std::int32_t direction, std::uint32_t address, std::uint32_t length,
                    std::uint8_t* buffer) {
    CtlAuxAccessArgs args;
    std::memset(&args, 0, sizeof args);
    if (length > kMaxAuxPayload) {
        return AuxOutcome::kLengthTooLong;
    }
    // Any other direction would go out as a write of bytes the caller never gave, and a missing
    // buffer would be dereferenced: neither describes a transaction.
    if ((direction != 0 && direction != 1) || (buffer == nullptr && length != 0)) {
        return AuxOutcome::kFailed;
    }
    const bool write = direction == 1;
    args.size = sizeof(CtlAuxAccessArgs);
    args.opType = write ? kCtlAuxWrite : kCtlAuxRead;
    args.flags = kCtlAuxNative;
    args.address = address;
    args.dataSize = length;
    if (write && length != 0) {
        std::memcpy(args.data, buffer, length);
    }
    if (g_state.library == nullptr || g_state.panel == nullptr || g_state.access == nullptr) {
        return AuxOutcome::kFailed;
    }
    // The runtime refuses a transaction of no bytes, and it would move nothing: a length of 0 is
    // done without one.
    if (length == 0) {
        return AuxOutcome::kDone;
    }
    auto call = [&args] {
        ++g_state.transactions;
        const std::uint32_t asked = args.dataSize;
        const CtlResult result = g_state.access(g_state.panel, &args);
        if (Recording()) {
            RecordLibraryCall(args, asked, result);
        }
        return Succeeded(result, kCtlAUXAccessName);
    };
    if (!call()) {
        return AuxOutcome::kFailed;
    }
    if (write) {
        return AuxOutcome::kDone;
    }
    // A link may answer a read with fewer bytes than asked. Nobody above the layer can tell, so a
    // short answer would leave the rest of the caller's buffer as it was: stale bytes taken for
    // flash contents, or a status taken for idle. The rest is read from where the answer stopped,
    // as the kernel's DP AUX devices do; a read answered with no bytes at all has failed.
    for (std::uint32_t done = 0;;) {
        const std::uint32_t returned = std::min(args.dataSize, length - done);
        if (returned != 0) {
            std::memcpy(buffer + done, args.data, returned);
        }
        done += returned;
        if (done == length) {
            return AuxOutcome::kDone;
        }
        if (returned == 0) {
            return AuxOutcome::kFailed;
        }
        args.address = address + done;
        args.dataSize = length - done;
        if (!call()) {
            return AuxOutcome::kFailed;
        }
    }
}

std::optional<PanelStatePlace> StatePlace() {
    const std::optional<std::string> name = PanelLockName();
    if (!name) {
        return PanelStatePlace{};  // nothing of this panel outlives the process
    }
    if (!platform::IsMachineLockName(*name)) {
        return std::nullopt;
    }
    PanelStatePlace place{*name, std::nullopt};
    if (auto named = Lookup<PfnPanelStateFolder>(kPanelStateFolderName)) {
        char buffer[1024] = {};
        const std::uint32_t length = named(buffer, sizeof buffer);
        if (length >= sizeof buffer) {
            return std::nullopt;
        }
        if (length > 0) {
            place.folder = std::string(buffer, length);
        }
    }
    return place;
}

const char* PanelLockProblem() {
    return g_state.lockProblem;
}

PanelOutputIndex ChosenPanelOutput() {
    return {g_state.report.panelAdapter, g_state.report.panelOutput};
}

const LayerReport& Report() {
    return g_state.report;
}

LayerSnapshot Snapshot() {
    return {g_state.library != nullptr, g_state.devices != nullptr, g_state.outputs != nullptr,
            g_state.transactions};
}

void SetHandleListAllocatorForTesting(HandleListAllocator allocator) {
    g_allocateHandles = allocator != nullptr ? allocator : &AllocateZeroedHandles;
}

}  // namespace gpuaux

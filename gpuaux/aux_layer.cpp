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
#include "platform/exclusive_lock.h"
#include "platform/module.h"

namespace gpuaux {
namespace {

// Process-wide, like the runtime it wraps: every form of the layer in this module shares it.
struct LayerState {
    platform::ModuleHandle library = nullptr;
    CtlApiHandle api = nullptr;
    CtlDeviceAdapterHandle* devices = nullptr;
    CtlDisplayOutputHandle* outputs = nullptr;
    // Found once per loading: an entry point does not move while the library stays loaded, and
    // a look-up per transaction cost more than the rest of the layer's work on it.
    PfnCtlAUXAccess access = nullptr;
    std::uint64_t transactions = 0;
    // Owned, and freed by the release like the lists: the state must need no destructor, since
    // a program may release the layer from the destructor of a static of its own.
    platform::MachineLock* panelLock = nullptr;
    char lockProblem[256] = {};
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

bool EnumerateDevices(std::uint32_t& count) {
    auto enumerate = Lookup<PfnCtlEnumerateDevices>(kCtlEnumerateDevicesName);
    return enumerate != nullptr && enumerate(g_state.api, &count, g_state.devices) == 0;
}

bool EnumerateOutputs(std::uint32_t& count) {
    auto enumerate = Lookup<PfnCtlEnumerateDisplayOutputs>(kCtlEnumerateDisplayOutputsName);
    return enumerate != nullptr && enumerate(g_state.devices[0], &count, g_state.outputs) == 0;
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
    std::uint32_t deviceCount = 0;
    std::uint32_t outputCount = 0;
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

    auto init = Lookup<PfnCtlInit>(kCtlInitName);
    if (init == nullptr || init(&initArgs, &g_state.api) != 0) {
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
    if (!EnumerateDevices(deviceCount) || deviceCount == 0 || g_state.devices[0] == nullptr) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }

    if (!EnumerateOutputs(outputCount) || outputCount == 0) {
        return FailOpening(OpenOutcome::kOutputsUnavailable);
    }
    auto* outputs = AllocateHandleList<CtlDisplayOutputHandle>(outputCount);
    if (outputs == nullptr) {
        return FailOpening(OpenOutcome::kOutputListNoMemory);
    }
    FreeHandleList(g_state.outputs);
    g_state.outputs = outputs;
    if (!EnumerateOutputs(outputCount) || outputCount == 0 || g_state.outputs[0] == nullptr) {
        return FailOpening(OpenOutcome::kOutputsUnavailable);
    }
    g_state.access = Lookup<PfnCtlAUXAccess>(kCtlAUXAccessName);
    const PanelOutputIndex chosen = ChosenPanelOutput();
    StartRecording(g_state.library, chosen.adapter, chosen.output);
    return OpenOutcome::kOpen;
}

void ReleaseLayer() {
    if (g_state.library != nullptr) {
        if (auto close = Lookup<PfnCtlClose>(kCtlCloseName)) {
            close(g_state.api);
        }
    }
    platform::UnloadModule(g_state.library);
    g_state.library = nullptr;
    DropPanelLock();
    g_state.access = nullptr;
    g_state.api = nullptr;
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
    if (g_state.library == nullptr || g_state.outputs == nullptr || g_state.access == nullptr) {
        return AuxOutcome::kFailed;
    }
    auto call = [&args] {
        ++g_state.transactions;
        const std::uint32_t asked = args.dataSize;
        const CtlResult result = g_state.access(g_state.outputs[0], &args);
        if (Recording()) {
            RecordLibraryCall(args, asked, result);
        }
        return result == kCtlResultSuccess;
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

const char* PanelLockProblem() {
    return g_state.lockProblem;
}

PanelOutputIndex ChosenPanelOutput() {
    return {0, 0};
}

LayerSnapshot Snapshot() {
    return {g_state.library != nullptr, g_state.devices != nullptr, g_state.outputs != nullptr,
            g_state.transactions};
}

void SetHandleListAllocatorForTesting(HandleListAllocator allocator) {
    g_allocateHandles = allocator != nullptr ? allocator : &AllocateZeroedHandles;
}

}  // namespace gpuaux

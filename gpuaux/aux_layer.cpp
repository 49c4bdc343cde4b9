#include "gpuaux/aux_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "gpuaux/aux_record.h"
#include "gpuaux/graphics_runtime.h"
#include "gpuaux/library_hints.h"
#include "gpuaux/runtime_list.h"
#include "platform/exclusive_lock.h"
#include "platform/module.h"

namespace gpuaux {
namespace {

void* AllocateZeroed(std::size_t count, std::size_t size) {
    // calloc refuses a product that overflows, which then counts as a failed allocation.
    return std::calloc(count, size);
}
HandleListAllocator g_allocateList = &AllocateZeroed;

// Process-wide, like the runtimes it wraps: every form of the layer in this module shares it.
struct LayerState {
    // Made by an opening and freed by the release, like the lock: the state must need no
    // destructor, since a program may release the layer from the destructor of a static of its own.
    GraphicsRuntime* runtimes[kRuntimeCount] = {};
    GraphicsRuntime* active = nullptr;  // the runtime whose panel the layer talks to
    std::uint64_t transactions = 0;
    // Owned, and freed by the release like the lists.
    platform::MachineLock* panelLock = nullptr;
    char lockProblem[256] = {};
    LowPowerPause* pause = nullptr;  // owned, like the lock
    LayerReport report = {};
};
LayerState g_state;

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

void NoteRuntimeFailure(const RuntimeFailure& failure) {
    LayerReport& report = g_state.report;
    report.runtimeResult = failure.result;
    report.runtimeCall = failure.call;
    report.failedRuntime = failure.runtime;
    report.auxStatus = failure.auxStatus;
    CopyText(report.runtimeFailure, failure.text);
    CopyText(report.kernelError, failure.kernelError);
    report.rights = failure.rights;
}

bool MakeRuntimes() {
    bool made = true;
    for (std::size_t i = 0; i < kRuntimeCount; ++i) {
        if (g_state.runtimes[i] == nullptr) {
            g_state.runtimes[i] = kRuntimeMakers[i](&NoteRuntimeFailure).release();
        }
        made = made && g_state.runtimes[i] != nullptr;
    }
    return made;
}

// Each runtime afresh, apart from the layer's, for a look at the modules without opening any.
std::vector<std::unique_ptr<GraphicsRuntime>> SpareRuntimes() {
    std::vector<std::unique_ptr<GraphicsRuntime>> spare;
    for (const RuntimeMaker make : kRuntimeMakers) {
        if (auto runtime = make(&NoteRuntimeFailure)) {
            spare.push_back(std::move(runtime));
        }
    }
    return spare;
}

template <typename Visit>
void EachRuntime(Visit visit) {
    for (GraphicsRuntime* runtime : g_state.runtimes) {
        if (runtime != nullptr) {
            visit(*runtime);
        }
    }
}

// Put back before the runtime is closed: the setting lives in the graphics driver, and a closed
// runtime can no longer change it.
void ResumeLowPower() {
    // Kept in the report, which outlives the release, for the program to tell after the fact.
    if (g_state.pause != nullptr && !g_state.pause->Restore()) {
        g_state.report.psr = LowPowerState::kLeftOff;
    }
    delete g_state.pause;
    g_state.pause = nullptr;
}

void PauseLowPower() {
    g_state.pause = g_state.active->PauseLowPower().release();
    g_state.report.psr =
        g_state.pause != nullptr ? g_state.pause->State() : LowPowerState::kUnknown;
}

void NoteLockProblem(const std::string& problem) {
    CopyText(g_state.lockProblem, problem);
}

// The first runtime that offers the hint `name`: a simulated one says where its panel's state
// lives; a driver's runtime offers none of these.
void* FindInRuntimes(const char* name) {
    void* found = nullptr;
    EachRuntime([&found, name](GraphicsRuntime& runtime) {
        if (found == nullptr) {
            found = runtime.OptionalEntry(name);
        }
    });
    return found;
}

// Null when the library says its panel is this process's own. `find` gives the first runtime
// module's entry point of a name, or null.
template <typename Find>
std::optional<std::string> LockNameFrom(Find find) {
    const auto named = reinterpret_cast<PfnPanelLockName>(find(kPanelLockNameName));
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

std::optional<std::string> PanelLockName() {
    return LockNameFrom(&FindInRuntimes);
}

template <typename Find>
std::optional<PanelStatePlace> StatePlaceFrom(Find find) {
    const std::optional<std::string> name = LockNameFrom(find);
    if (!name) {
        return PanelStatePlace{};  // nothing of this panel outlives the process
    }
    if (!platform::IsMachineLockName(*name)) {
        return std::nullopt;
    }
    PanelStatePlace place{*name, std::nullopt};
    if (auto named = reinterpret_cast<PfnPanelStateFolder>(find(kPanelStateFolderName))) {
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
void RecordRuntimeCall(const RuntimeTransaction& transaction, bool ok) {
    const bool write = transaction.write;
    const std::uint32_t asked = transaction.length;
    const std::uint32_t shown = write ? asked : ok ? transaction.returned : 0;
    RecordCall({write, transaction.address, asked, std::span(transaction.data, shown),
                ok && (write || shown != 0), ok ? 0 : transaction.result});
}

OpenOutcome FailOpening(OpenOutcome outcome) {
    ReleaseLayer();
    return outcome;
}

// How far a runtime that found no usable panel got: the opening reports the furthest, so that a
// runtime that is simply absent never hides what another one found wrong.
int Progress(OpenOutcome outcome) {
    switch (outcome) {
        case OpenOutcome::kLibraryUnavailable:
            return 0;
        case OpenOutcome::kOutputsUnavailable:
            return 1;
        case OpenOutcome::kOutputListNoMemory:
            return 2;
        case OpenOutcome::kDeviceListNoMemory:
            return 3;
        case OpenOutcome::kOpen:
        case OpenOutcome::kPanelInUse:
        case OpenOutcome::kPanelLockFailed:
            break;
    }
    return 4;
}

// Every runtime is asked; the one panel across all of them is taken. None, or more than one, and
// no output is taken; a runtime that could not list its outputs might hold a second one, so then
// nothing is taken either.
OpenOutcome ChooseRuntime() {
    std::uint32_t panels = 0;
    GraphicsRuntime* holder = nullptr;
    OpenOutcome failure = OpenOutcome::kLibraryUnavailable;
    bool listedAll = true;
    EachRuntime([&](GraphicsRuntime& runtime) {
        if (!runtime.Loaded()) {
            return;
        }
        const PanelSearch search = runtime.FindPanel(g_state.report);
        OpenOutcome outcome = search.outcome;
        if (outcome == OpenOutcome::kOpen) {
            panels += search.panels;
            if (search.panels != 0 && holder == nullptr) {
                holder = &runtime;
            }
            outcome = OpenOutcome::kOutputsUnavailable;  // should it not be the only panel
        } else if (outcome != OpenOutcome::kLibraryUnavailable) {
            listedAll = false;
        }
        if (Progress(outcome) >= Progress(failure)) {
            failure = outcome;
        }
    });
    if (listedAll && panels == 1) {
        g_state.active = holder;
        return OpenOutcome::kOpen;
    }
    return failure;
}

}  // namespace

bool ReachesSimulatedPanelOnly() {
    bool any = false;
    bool all = true;
    EachRuntime([&](GraphicsRuntime& runtime) {
        if (!runtime.Loaded()) {
            return;
        }
        any = true;
        all = all && runtime.OptionalEntry(kPanelLockNameName) != nullptr;
    });
    return any && all;
}

const char* RuntimeName(const RuntimeFacts* runtime) {
    return runtime != nullptr ? runtime->name : "none";
}

std::vector<const RuntimeFacts*> KnownRuntimes() {
    std::vector<const RuntimeFacts*> known;
    for (const auto& runtime : SpareRuntimes()) {
        known.push_back(&runtime->Facts());
    }
    return known;
}

const char* LowPowerLeftOffAdvice(const RuntimeFacts* runtime) {
    return runtime != nullptr
               ? runtime->lowPowerLeftOffAdvice
               : "the panel's low-power features could not be resumed: the panel draws more power "
                 "until they are";
}

const char* ConnectorName(ConnectorKind connector) {
    switch (connector) {
        case ConnectorKind::kUnknown:
            break;
        case ConnectorKind::kDisplayPort:
            return "DisplayPort";
        case ConnectorKind::kEmbeddedDisplayPort:
            return "eDP";
        case ConnectorKind::kHdmi:
            return "HDMI";
        case ConnectorKind::kDvi:
            return "DVI";
        case ConnectorKind::kMipi:
            return "MIPI";
        case ConnectorKind::kVga:
            return "VGA";
        case ConnectorKind::kOther:
            return "other";
    }
    return "unknown";
}

OpenOutcome OpenLayer() {
    g_state.report = {};
    g_state.report.auxStatus = kNoAuxStatus;
    if (!MakeRuntimes()) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }
    bool loaded = false;
    EachRuntime([&loaded](GraphicsRuntime& runtime) { loaded = runtime.Load() || loaded; });
    if (!loaded) {
        return FailOpening(OpenOutcome::kLibraryUnavailable);
    }

    // Before a runtime starts: starting it may already reach the panel.
    if (const OpenOutcome claimed = ClaimPanel(); claimed != OpenOutcome::kOpen) {
        return FailOpening(claimed);
    }

    ResumeLowPower();
    g_state.active = nullptr;
    const OpenOutcome chosen = ChooseRuntime();
    if (chosen == OpenOutcome::kDeviceListNoMemory) {
        // The runtime that ran out stays loaded and started; only the close releases it.
        return chosen;
    }
    if (chosen != OpenOutcome::kOpen) {
        return FailOpening(chosen);
    }
    // A runtime that found no panel has nothing to do here; it goes before the first transaction.
    EachRuntime([](GraphicsRuntime& runtime) {
        if (&runtime != g_state.active) {
            runtime.Close();
        }
    });
    const PanelOutputIndex panel = g_state.active->Panel();
    g_state.report.panelFound = true;
    g_state.report.runtime = &g_state.active->Facts();
    g_state.report.panelAdapter = panel.adapter;
    g_state.report.panelOutput = panel.output;
    PauseLowPower();
    StartRecording({g_state.active->Module(), g_state.active->ModuleFile(),
                    g_state.active->Facts().name, panel.adapter, panel.output});
    return OpenOutcome::kOpen;
}

void ReleaseLayer() {
    ResumeLowPower();
    // Freed with what they hold: a module that holds the layer may be unloaded after the release.
    for (GraphicsRuntime*& runtime : g_state.runtimes) {
        if (runtime != nullptr) {
            runtime->Close();
            delete runtime;
            runtime = nullptr;
        }
    }
    g_state.active = nullptr;
    DropPanelLock();
}

AuxOutcome Transact(std::int32_t direction, std::uint32_t address, std::uint32_t length,
                    std::uint8_t* buffer) {
    if (length > kMaxAuxPayload) {
        return AuxOutcome::kLengthTooLong;
    }
    // Any other direction would go out as a write of bytes the caller never gave, and a missing
    // buffer would be dereferenced: neither describes a transaction.
    if ((direction != 0 && direction != 1) || (buffer == nullptr && length != 0)) {
        return AuxOutcome::kFailed;
    }
    if (g_state.active == nullptr) {
        return AuxOutcome::kFailed;
    }
    // The runtimes refuse a transaction of no bytes, and it would move nothing: a length of 0 is
    // done without one.
    if (length == 0) {
        return AuxOutcome::kDone;
    }
    const bool write = direction == 1;
    RuntimeTransaction transaction;
    transaction.write = write;
    transaction.address = address;
    transaction.length = length;
    if (write) {
        std::memcpy(transaction.data, buffer, length);
    }
    auto call = [&transaction] {
        ++g_state.transactions;
        const bool ok = g_state.active->Transact(transaction);
        if (Recording()) {
            RecordRuntimeCall(transaction, ok);
        }
        return ok;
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
        const std::uint32_t returned = std::min(transaction.returned, length - done);
        if (returned != 0) {
            std::memcpy(buffer + done, transaction.data, returned);
        }
        done += returned;
        if (done == length) {
            return AuxOutcome::kDone;
        }
        if (returned == 0) {
            return AuxOutcome::kFailed;
        }
        transaction.address = address + done;
        transaction.length = length - done;
        if (!call()) {
            return AuxOutcome::kFailed;
        }
    }
}

std::optional<PanelStatePlace> StatePlace() {
    return StatePlaceFrom(&FindInRuntimes);
}

std::optional<PanelStatePlace> StatePlaceOfRuntimeModules() {
    // Loaded as the runtimes load them, from the one place trusted for each, and let go at once:
    // no runtime is started, so no panel is opened and nothing is sent.
    std::vector<std::unique_ptr<GraphicsRuntime>> spare = SpareRuntimes();
    for (const auto& runtime : spare) {
        runtime->Load();
    }
    const std::optional<PanelStatePlace> place = StatePlaceFrom([&spare](const char* name) {
        for (const auto& runtime : spare) {
            if (void* entry = runtime->OptionalEntry(name)) {
                return entry;
            }
        }
        return static_cast<void*>(nullptr);
    });
    for (const auto& runtime : spare) {
        runtime->Close();
    }
    return place;
}

std::vector<RuntimeModule> RuntimeModules() {
    std::vector<RuntimeModule> modules;
    for (const auto& runtime : SpareRuntimes()) {
        RuntimeModule module{&runtime->Facts(), runtime->ModuleName(), {}, std::nullopt};
        if (runtime->Load()) {
            module.file = runtime->ModuleFile();
            module.deviceReport = DeviceReportFrom(runtime->OptionalEntry(kAuxDeviceReportName));
            module.simulated = runtime->OptionalEntry(kPanelLockNameName) != nullptr;
        }
        runtime->Close();
        modules.push_back(std::move(module));
    }
    return modules;
}

namespace {

// An EDID is whole 128-byte blocks, each summing to 0, the first opening with the fixed header.
// What a runtime gives beyond the blocks the base block counts, or a block that fails its sum,
// is not the panel's EDID.
bool IsEdid(const std::vector<std::uint8_t>& edid) {
    constexpr std::size_t kBlock = 128;
    constexpr std::uint8_t kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < kBlock || edid.size() % kBlock != 0 ||
        !std::equal(std::begin(kHeader), std::end(kHeader), edid.begin()) ||
        edid.size() / kBlock > 1u + edid[126]) {
        return false;
    }
    for (std::size_t block = 0; block < edid.size(); block += kBlock) {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            sum = static_cast<std::uint8_t>(sum + edid[block + i]);
        }
        if (sum != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PanelEdid() {
    if (g_state.active == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> edid = g_state.active->ReadEdid();
    if (!edid || !IsEdid(*edid)) {
        return std::nullopt;
    }
    return edid;
}

void* AllocateRuntimeList(std::size_t count, std::size_t size) {
    return g_allocateList(count, size);
}

void SetHandleListAllocatorForTesting(HandleListAllocator allocator) {
    g_allocateList = allocator != nullptr ? allocator : &AllocateZeroed;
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
    LayerSnapshot held{false, false, false, g_state.transactions};
    EachRuntime([&held](GraphicsRuntime& runtime) {
        const LayerSnapshot holding = runtime.Holding();
        held.libraryLoaded = held.libraryLoaded || holding.libraryLoaded;
        held.hasDeviceList = held.hasDeviceList || holding.hasDeviceList;
        held.hasOutputList = held.hasOutputList || holding.hasOutputList;
    });
    return held;
}

}  // namespace gpuaux

#include "gpuaux/aux_layer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "gpuaux/adl_api.h"
#include "gpuaux/aux_record.h"
#include "gpuaux/control_lib_api.h"
#include "gpuaux/graphics_runtime.h"
#include "platform/exclusive_lock.h"
#include "platform/module.h"

namespace gpuaux {
namespace {

constexpr std::size_t kRuntimeCount = 2;

// In the module that holds the layer, so the runtimes are looked for where the layer looks.
const int kLayerModuleAnchor = 0;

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

void NoteRuntimeFailure(const RuntimeFailure& failure) {
    g_state.report.runtimeResult = failure.result;
    g_state.report.runtimeCall = failure.call;
    g_state.report.failedRuntime = failure.runtime;
    g_state.report.auxStatus = failure.auxStatus;
}

bool MakeRuntimes() {
    if (g_state.runtimes[0] == nullptr) {
        g_state.runtimes[0] = MakeIntelControlLibrary(&NoteRuntimeFailure).release();
    }
    if (g_state.runtimes[1] == nullptr) {
        g_state.runtimes[1] = MakeAmdDisplayLibrary(&NoteRuntimeFailure).release();
    }
    return g_state.runtimes[0] != nullptr && g_state.runtimes[1] != nullptr;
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
        g_state.report.psr = PsrState::kLeftOff;
    }
    delete g_state.pause;
    g_state.pause = nullptr;
}

void PauseLowPower() {
    g_state.pause = g_state.active->PauseLowPower().release();
    g_state.report.psr = g_state.pause != nullptr ? g_state.pause->State() : PsrState::kUnknown;
}

void NoteLockProblem(const std::string& problem) {
    const std::size_t length = std::min(problem.size(), sizeof g_state.lockProblem - 1);
    std::memcpy(g_state.lockProblem, problem.data(), length);
    g_state.lockProblem[length] = '\0';
}

// The first runtime whose module exports `name`: a simulated one says where its panel's state
// lives; a driver's runtime exports none of these.
void* FindInRuntimes(const char* name) {
    void* found = nullptr;
    EachRuntime([&found, name](GraphicsRuntime& runtime) {
        if (found == nullptr) {
            found = platform::FindSymbol(runtime.Module(), name);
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
        if (runtime.Module() == nullptr) {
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
        if (runtime.Module() == nullptr) {
            return;
        }
        any = true;
        all = all && platform::FindSymbol(runtime.Module(), kPanelLockNameName) != nullptr;
    });
    return any && all;
}

const char* RuntimeName(RuntimeKind runtime) {
    switch (runtime) {
        case RuntimeKind::kNone:
            break;
        case RuntimeKind::kIntelControlLibrary:
            return "Intel control library";
        case RuntimeKind::kAmdDisplayLibrary:
            return "AMD display library";
    }
    return "none";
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
    g_state.report.runtime = g_state.active->Kind();
    g_state.report.panelAdapter = panel.adapter;
    g_state.report.panelOutput = panel.output;
    PauseLowPower();
    StartRecording({g_state.active->Module(), g_state.active->ModuleFile(),
                    RuntimeName(g_state.active->Kind()), panel.adapter, panel.output});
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
    platform::ModuleHandle modules[] = {
        platform::LoadTrustedRuntime(kControlLibBaseName, &kLayerModuleAnchor),
        platform::LoadTrustedRuntime(kAdlBaseName, &kLayerModuleAnchor)};
    const std::optional<PanelStatePlace> place = StatePlaceFrom([&modules](const char* name) {
        for (platform::ModuleHandle module : modules) {
            if (module != nullptr) {
                if (void* entry = platform::FindSymbol(module, name)) {
                    return entry;
                }
            }
        }
        return static_cast<void*>(nullptr);
    });
    for (platform::ModuleHandle module : modules) {
        platform::UnloadModule(module);
    }
    return place;
}

std::optional<std::vector<std::uint8_t>> PanelEdid() {
    // No runtime reads it yet: every panel is told apart without it.
    return std::nullopt;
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

// The seam between the AUX layer and a graphics runtime that performs native AUX transactions
// for it. Everything a runtime is (its module, its records, its result values, how it finds the
// panel and pauses its low-power features) stays behind this seam, in one file of its own; the
// layer and the programs know a runtime only by its RuntimeFacts. The runtimes are listed once,
// in runtime_list.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpuaux/aux_layer.h"
#include "gpuaux/runtime_library.h"
#include "platform/module.h"

namespace gpuaux {

// Told of every result of a runtime that means a failure, with the entry point that returned it,
// the runtime's own words for it and, for a transaction that the runtime carried out and the link
// refused, the AUX status.
struct RuntimeFailure {
    const RuntimeFacts* runtime;
    std::uint32_t result;
    const char* call;
    std::int32_t auxStatus;   // kNoAuxStatus when the runtime gave none
    std::string text;         // "<call> returned <result> (<its name>)"
    std::string kernelError;  // the kernel's word below the runtime, when there is one
    RightsRefusal rights = RightsRefusal::kNone;
};
using RuntimeFailureSink = void (*)(const RuntimeFailure& failure);

// One native AUX transaction of at most 16 bytes, as handed to a runtime and answered by it.
struct RuntimeTransaction {
    bool write = false;
    std::uint32_t address = 0;
    std::uint32_t length = 0;  // 1 to 16
    std::uint8_t data[kMaxAuxPayload] = {};
    std::uint32_t returned = 0;  // bytes a read was answered with
    std::uint32_t result = 0;    // the runtime's own result when it failed, for the record
};

// Held while the layer is open: the panel's low-power features, which keep the runtime from
// reaching the sink, paused, and put back by the destructor on every way out.
class LowPowerPause {
  public:
    virtual ~LowPowerPause() = default;
    virtual LowPowerState State() const = 0;
    // Puts back what was paused, once; false when the runtime refused, and State() is then
    // kLeftOff. The destructor does it when nobody asked first.
    virtual bool Restore() = 0;
};

// Lists an output in the report as a runtime walks its outputs; past the report's room the rest
// go unlisted, since the list is for a person to read and the search does not depend on it.
inline void NoteSeen(LayerReport& report, const OutputSeen& seen) {
    if (report.outputsSeen < kMaxOutputsSeen) {
        report.seen[report.outputsSeen++] = seen;
    }
}

// Where a runtime looked and what it found, for the layer to choose among runtimes.
struct PanelSearch {
    OpenOutcome outcome = OpenOutcome::kLibraryUnavailable;  // kOpen: it listed every output
    std::uint32_t panels = 0;                                // outputs that are the built-in panel
};

// The runtimes' lists, handles and records the layer's callers never see, allocated through the
// layer so that a test can make any of them fail (SetHandleListAllocatorForTesting). Zeroed; a
// product that overflows fails. Freed with std::free.
void* AllocateRuntimeList(std::size_t count, std::size_t size);

class GraphicsRuntime {
  public:
    // The runtime's module by its base name ("ControlLib") and one of its entry points.
    GraphicsRuntime(const char* baseName, const char* anyEntry) : library_(baseName, anyEntry) {}
    virtual ~GraphicsRuntime() = default;
    virtual const RuntimeFacts& Facts() const = 0;

    // Loads the runtime's module where the platform trusts it; true when loaded (also when it was
    // loaded already). Nothing is started.
    bool Load() { return library_.Load(); }
    bool Loaded() const { return library_.Loaded(); }
    // The file the layer looks for, and the file it loaded (empty when none is loaded).
    std::string ModuleName() const { return library_.FileName(); }
    std::string ModuleFile() const { return library_.File(); }
    // For the record of a run: the loaded module, which names the kind of library it is.
    platform::ModuleHandle Module() const { return library_.Handle(); }
    // An entry point a library of our own may export beyond the runtime's contract (the hints of
    // library_hints.h); null from a driver's runtime, which exports none of them.
    virtual void* OptionalEntry(const char* name) const { return library_.Lookup<void*>(name); }

    // Starts the runtime afresh (a start of an earlier opening is closed first), lists every
    // output it offers into `report` and keeps the one panel when it finds exactly one.
    virtual PanelSearch FindPanel(LayerReport& report) = 0;
    // Where the kept panel sits in the runtime's own terms: an adapter and an output or display.
    virtual PanelOutputIndex Panel() const = 0;

    virtual std::unique_ptr<LowPowerPause> PauseLowPower() = 0;
    // One call of the runtime's AUX entry point; true when it reports the transaction done.
    virtual bool Transact(RuntimeTransaction& transaction) = 0;
    // The kept panel's EDID, read the runtime's way; none when it has no way, or the panel does
    // not answer. Optional: a runtime that cannot read it leaves this as it is.
    virtual std::optional<std::vector<std::uint8_t>> ReadEdid() { return std::nullopt; }

    // Stops the runtime, forgets the panel and unloads the module.
    virtual void Close() = 0;
    // Whether the module is loaded and which lists it keeps, for the layer's snapshot.
    virtual LayerSnapshot Holding() const = 0;

  protected:
    // An entry point of the runtime's module, or null when it has none of that name.
    template <typename Fn>
    Fn Lookup(const char* name) const {
        return library_.Lookup<Fn>(name);
    }

    RuntimeLibrary library_;
};

using RuntimeMaker = std::unique_ptr<GraphicsRuntime> (*)(RuntimeFailureSink note);

}  // namespace gpuaux

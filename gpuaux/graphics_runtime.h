// The seam between the AUX layer and a graphics runtime that performs native AUX transactions
// for it: Intel's control library and AMD's display library are its two implementations. The
// layer loads every runtime, asks each for the built-in panel, and talks to the one panel found;
// what a runtime needs to find it, and how it moves one transaction, stays behind this seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gpuaux/aux_layer.h"
#include "platform/module.h"

namespace gpuaux {

// Told of every result of a runtime that means a failure, with the entry point that returned it
// and, for a transaction that the runtime carried out and the link refused, the AUX status.
struct RuntimeFailure {
    RuntimeKind runtime;
    std::uint32_t result;
    const char* call;
    std::int32_t auxStatus;  // kNoAuxStatus when the runtime gave none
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
    virtual PsrState State() const = 0;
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

class GraphicsRuntime {
  public:
    virtual ~GraphicsRuntime() = default;
    virtual RuntimeKind Kind() const = 0;

    // Loads the runtime's module where the platform trusts it; true when loaded (also when it was
    // loaded already). Nothing is started.
    virtual bool Load() = 0;
    virtual platform::ModuleHandle Module() const = 0;
    // The file the record names; empty when unknown.
    virtual std::string ModuleFile() const = 0;

    // Starts the runtime afresh (a start of an earlier opening is closed first), lists every
    // output it offers into `report` and keeps the one panel when it finds exactly one.
    virtual PanelSearch FindPanel(LayerReport& report) = 0;
    // Where the kept panel sits in the runtime's own terms: an adapter and an output or display.
    virtual PanelOutputIndex Panel() const = 0;

    virtual std::unique_ptr<LowPowerPause> PauseLowPower() = 0;
    // One call of the runtime's AUX entry point; true when it reports the transaction done.
    virtual bool Transact(RuntimeTransaction& transaction) = 0;

    // Stops the runtime, forgets the panel and unloads the module.
    virtual void Close() = 0;
    // Whether the module is loaded and which lists it keeps, for the layer's snapshot.
    virtual LayerSnapshot Holding() const = 0;
};

// The runtimes this platform may have, in the order the layer asks them.
std::unique_ptr<GraphicsRuntime> MakeIntelControlLibrary(RuntimeFailureSink note);
std::unique_ptr<GraphicsRuntime> MakeAmdDisplayLibrary(RuntimeFailureSink note);

}  // namespace gpuaux

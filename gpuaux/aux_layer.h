// The state and steps shared by both forms of the AUX layer. Each form maps these outcomes to its
// own result values, so the behaviour cannot drift apart between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpuaux {

enum class OpenOutcome {
    kOpen,
    kLibraryUnavailable,  // not loadable, ctlInit failed, or no adapter
    kDeviceListNoMemory,  // the library stays loaded and started, without lists
    kOutputsUnavailable,  // output enumeration failed or found no output
    kOutputListNoMemory,
    kPanelInUse,       // another program holds the panel's lock; nothing was started
    kPanelLockFailed,  // the lock could not be tried (PanelLockProblem says why)
};

// The machine's one panel lock, for the graphics driver's library: a notebook has one panel.
inline constexpr const char* kMachinePanelLockName = "tcon-panel";

enum class AuxOutcome {
    kDone,
    kLengthTooLong,
    kFailed,  // not open, library call failed, or arguments that describe no transaction
};

inline constexpr std::uint32_t kMaxAuxPayload = 16;

// Takes the panel's lock before the library is started and holds it until the release, so that
// one program at a time talks to the panel: its TCON has one mailbox, and two programs whose
// frames interleave corrupt each other's commands. A second opening keeps the lock it holds.
OpenOutcome OpenLayer();
void ReleaseLayer();
// Why the last opening could not try the panel's lock, for a person; empty when it could.
const char* PanelLockProblem();
// direction 0 reads into buffer, 1 writes from it.
AuxOutcome Transact(std::int32_t direction, std::uint32_t address, std::uint32_t length,
                    std::uint8_t* buffer);

// Which adapter of the library's list, and which output of that adapter's list, the layer talks
// to: the first output of the first adapter.
struct PanelOutputIndex {
    std::uint32_t adapter;
    std::uint32_t output;
};
PanelOutputIndex ChosenPanelOutput();

// What the layer holds, for tests that check the state an opening leaves and for measurements.
struct LayerSnapshot {
    bool libraryLoaded;
    bool hasDeviceList;
    bool hasOutputList;
    std::uint64_t transactionsMade;  // calls of the library's AUX entry point in this process
};
LayerSnapshot Snapshot();

// Lets a test make the handle-list allocation fail. Null restores the default allocator.
using HandleListAllocator = void* (*)(std::size_t count, std::size_t handleSize);
void SetHandleListAllocatorForTesting(HandleListAllocator allocator);

}  // namespace gpuaux

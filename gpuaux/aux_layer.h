// The state and steps shared by both forms of the AUX layer. Each form maps these outcomes to its
// own result values, so the behaviour cannot drift apart between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// Panel Self Refresh of the panel's output, which must be off while AUX transactions are made.
enum class PsrState {
    kUnknown,      // no panel output was taken
    kNotOffered,   // the runtime has no such setting for the output
    kOff,          // it was off already
    kSwitchedOff,  // it was on: off while the layer is open, and on again at the release
    kStillOn,      // it is on and could not be switched off; the layer goes on regardless
    kUnreadable,   // the setting could not be read; the layer goes on regardless
};

// Takes the panel's lock before the library is started and holds it until the release, so that
// one program at a time talks to the panel: its TCON has one mailbox, and two programs whose
// frames interleave corrupt each other's commands. A second opening keeps the lock it holds.
OpenOutcome OpenLayer();
void ReleaseLayer();
// Why the last opening could not try the panel's lock, for a person; empty when it could.
const char* PanelLockProblem();
// Where the panel's state between runs is kept, for an open layer: the name of the panel's lock,
// and the folder that the control library names for it, or none for the machine's folder. An empty
// name: the panel lives in this process alone, so nothing of it outlives the process.
struct PanelStatePlace {
    std::string name;
    std::optional<std::string> folder;
};
std::optional<PanelStatePlace> StatePlace();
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

// One output as the opening saw it, for a person to tell why no output or more than one was taken.
struct OutputSeen {
    std::uint32_t adapter;  // position in the runtime's list of adapters
    std::uint32_t output;   // position in that adapter's list of outputs
    bool propertiesRead;    // false: the runtime answered neither property call in full
    std::int32_t type;      // the runtime's output type (1 = DisplayPort)
    bool attached;
    bool active;
    bool internal;
};
inline constexpr std::size_t kMaxOutputsSeen = 64;

// What the latest opening found and did, kept until the next opening; the runtime's own result
// values never reach the three exported functions, only this record.
struct LayerReport {
    bool panelFound;             // exactly one output qualified, and it was taken
    std::uint32_t panelAdapter;  // where the taken output sits, when panelFound
    std::uint32_t panelOutput;
    std::size_t outputsSeen;  // entries of seen[] filled; more outputs than it holds are not listed
    OutputSeen seen[kMaxOutputsSeen];
    PsrState psr;
    // The runtime's last non-zero result in this process and the entry point that returned it;
    // 0 and null when it has not failed.
    std::uint32_t runtimeResult;
    const char* runtimeCall;
};
const LayerReport& Report();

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

// The state and steps shared by both forms of the AUX layer. Each form maps these outcomes to its
// own result values, so the behaviour cannot drift apart between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The graphics runtimes the layer can speak, asked in this order.
enum class RuntimeKind : std::uint8_t {
    kNone,
    kIntelControlLibrary,  // Intel graphics: the driver's control library (ControlLib)
    kAmdDisplayLibrary,    // AMD graphics: AMD's display library (ADL, atiadlxx)
};
// "Intel control library", "AMD display library"; "none" for kNone.
const char* RuntimeName(RuntimeKind runtime);

// The panel's low-power features, which must be paused while AUX transactions are made: Panel Self
// Refresh through Intel's runtime, the firmware-update mode (PSR, Panel Replay and the like
// paused) through AMD's, where kSwitchedOff means paused and kUnreadable that the pause was asked
// for but the driver never said it was ready.
enum class PsrState {
    kUnknown,      // no panel output was taken
    kNotOffered,   // the runtime has no such setting for the output
    kOff,          // it was off already
    kSwitchedOff,  // it was on: off while the layer is open, and on again at the release
    kStillOn,      // it is on and could not be switched off; the layer goes on regardless
    kUnreadable,   // the setting could not be read; the layer goes on regardless
    kLeftOff,      // it was switched off, and the release could not switch it on again
};

// What a program tells when the release left Panel Self Refresh off (kLeftOff).
inline constexpr const char* kPsrLeftOffAdvice =
    "Panel Self Refresh could not be switched on again for the panel: it stays off, and the panel "
    "draws more power until it is on; switch it back on in the graphics driver's settings";
// The same through AMD's display library, whose firmware-update mode pauses more than PSR.
inline constexpr const char* kLowPowerLeftPausedAdvice =
    "the panel's low-power features could not be resumed (the driver's firmware-update mode stays "
    "set): the panel draws more power until they are; restart the notebook to resume them";

inline const char* LowPowerLeftOffAdvice(RuntimeKind runtime) {
    return runtime == RuntimeKind::kAmdDisplayLibrary ? kLowPowerLeftPausedAdvice
                                                      : kPsrLeftOffAdvice;
}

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
// The same without an open layer, for a program that lists what waits there without reaching the
// panel: asked of the runtimes' modules, which are not started.
std::optional<PanelStatePlace> StatePlaceOfRuntimeModules();
// Whether the open layer reaches the simulated panel alone: every runtime it loaded names its
// panel's lock itself, which only the simulated ones do (no driver's runtime, nor the library over
// the kernel's DP AUX devices). False when the layer is not open.
bool ReachesSimulatedPanelOnly();
// The open panel's EDID (its base block of 128 bytes, and any extension blocks the runtime gives)
// as its runtime can read it, for telling panels of one model apart by their serial number and
// week of manufacture, which the DPCD does not carry; none when the layer is not open or the
// runtime offers no way to read it.
std::optional<std::vector<std::uint8_t>> PanelEdid();
// direction 0 reads into buffer, 1 writes from it.
AuxOutcome Transact(std::int32_t direction, std::uint32_t address, std::uint32_t length,
                    std::uint8_t* buffer);

// Which adapter of the runtime's list, and which output of that adapter's list, the layer talks
// to; for AMD's library, the adapter index and the display's logical index.
struct PanelOutputIndex {
    std::uint32_t adapter;
    std::uint32_t output;
};
PanelOutputIndex ChosenPanelOutput();

// One output as the opening saw it, for a person to tell why no output or more than one was taken.
// Through AMD's library: adapter and output are its adapter index and the display's logical index,
// type its connector (16 = eDP), attached its "connected", active its "mapped", and internal
// whether the connector is eDP.
struct OutputSeen {
    std::uint32_t adapter;  // position in the runtime's list of adapters
    std::uint32_t output;   // position in that adapter's list of outputs
    bool propertiesRead;    // false: the runtime answered neither property call in full
    std::int32_t type;      // the runtime's output type (1 = DisplayPort)
    bool attached;
    bool active;
    bool internal;
    RuntimeKind runtime = RuntimeKind::kIntelControlLibrary;
};
inline constexpr std::size_t kMaxOutputsSeen = 64;

inline constexpr std::int32_t kNoAuxStatus = -1;

// What the latest opening found and did, kept until the next opening; the runtime's own result
// values never reach the three exported functions, only this record.
struct LayerReport {
    bool panelFound;             // exactly one output qualified, and it was taken
    RuntimeKind runtime;         // the runtime the taken output belongs to
    std::uint32_t panelAdapter;  // where the taken output sits, when panelFound
    std::uint32_t panelOutput;
    std::size_t outputsSeen;  // entries of seen[] filled; more outputs than it holds are not listed
    OutputSeen seen[kMaxOutputsSeen];
    PsrState psr;
    // The runtime's last non-zero result in this process and the entry point that returned it;
    // 0 and null when it has not failed.
    // AMD's library's results are negative ints, kept here as their 32-bit pattern; its AUX status
    // is kept beside, kNoAuxStatus (-1) when the failure carried none.
    std::uint32_t runtimeResult;
    const char* runtimeCall;
    RuntimeKind failedRuntime;
    std::int32_t auxStatus;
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

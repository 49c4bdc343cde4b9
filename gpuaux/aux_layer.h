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
    kLibraryUnavailable,  // no runtime loads, none starts, or none has an adapter
    // A runtime had no memory for its list of adapters: it stays loaded and started, without
    // lists, until the release.
    kDeviceListNoMemory,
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

// The panel's low-power features, which keep the runtime from reaching the sink and so must be
// paused while AUX transactions are made; each runtime pauses them its own way (RuntimeFacts
// names it).
enum class LowPowerState {
    kUnknown,      // no panel output was taken
    kNotOffered,   // the runtime has no such pause for the output
    kOff,          // they were off already
    kSwitchedOff,  // they were on: paused while the layer is open, and resumed at the release
    kStillOn,      // they are on and could not be paused; the layer goes on regardless
    kUnreadable,   // their state could not be read, or the pause was asked for and never
                   // confirmed; the layer goes on regardless
    kLeftOff,      // they were paused, and the release could not resume them
};

// How an output is connected, in the layer's own terms; each runtime maps its own types onto them.
enum class ConnectorKind : std::uint8_t {
    kUnknown,  // the runtime did not say
    kDisplayPort,
    kEmbeddedDisplayPort,
    kHdmi,
    kDvi,
    kMipi,
    kVga,
    kOther,
};
// "DisplayPort", "eDP", "HDMI", "DVI", "MIPI", "VGA", "other", "unknown".
const char* ConnectorName(ConnectorKind connector);

// What a graphics runtime is, in its own words, for the programs to tell a person what it did
// without knowing which runtime it is. Each runtime has one, for the life of the process.
struct RuntimeFacts {
    const char* name;         // "Intel control library"
    const char* key;          // "intel-control-library", for output that programs read
    const char* outputWord;   // what it calls an output: "output", "display"
    const char* moduleLabel;  // what its module is: "Control library", "Display library"
    // Which of its outputs it takes for the built-in panel, for a person.
    const char* panelRule;
    // Its pause of the low-power features: a label ("Panel Self Refresh"), the subject of a
    // sentence about the panel's ("Panel Self Refresh of the panel"), the words for paused and
    // resumed ("off", "on again"), what each state means in its terms, whether a runtime without
    // the pause is worth a warning (transfers may then fail), and the advice when the release
    // could not resume them.
    const char* lowPowerLabel;
    const char* lowPowerSubject;
    const char* lowPowerPaused;
    const char* lowPowerResumed;
    const char* (*lowPowerText)(LowPowerState state);
    bool warnWhenNotOffered;
    const char* lowPowerLeftOffAdvice;
};
// The runtime's name; "none" for none.
const char* RuntimeName(const RuntimeFacts* runtime);
// Every runtime the layer can speak, in the order it asks them.
std::vector<const RuntimeFacts*> KnownRuntimes();

// What a program tells when the release left the low-power features paused (kLeftOff), in the
// words of the runtime that paused them.
const char* LowPowerLeftOffAdvice(const RuntimeFacts* runtime);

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
// Each runtime's module as the layer would load it, loaded and let go at once with no runtime
// started, so no panel is opened and nothing is sent: for a program that says which runtime it
// would use and what a library over the kernel's DP AUX devices sees.
struct RuntimeModule {
    const RuntimeFacts* runtime;
    std::string looksFor;  // the file the layer looks for: "libControlLib.so", "atiadlxx.dll"
    std::string file;      // where it was found; empty when it is not there
    // The device report (linuxaux/report_api.h) of a library that reports devices; none else.
    std::optional<std::string> deviceReport;
    // Whether it names the lock of the panel it serves, which only the simulated panel's
    // libraries do: no driver's runtime, nor the library over the kernel's DP AUX devices.
    bool simulated = false;
};
std::vector<RuntimeModule> RuntimeModules();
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
// to, in the runtime's own numbering.
struct PanelOutputIndex {
    std::uint32_t adapter;
    std::uint32_t output;
};
PanelOutputIndex ChosenPanelOutput();

// One output as the opening saw it, for a person to tell why no output or more than one was taken.
// Adapter and output are in the runtime's own numbering; attached means a sink is connected,
// active that the output drives a picture, internal that it is the notebook's own.
struct OutputSeen {
    std::uint32_t adapter;
    std::uint32_t output;
    bool propertiesRead;  // false: the runtime did not describe the output
    ConnectorKind connector;
    bool attached;
    bool active;
    bool internal;
    const RuntimeFacts* runtime;
};
inline constexpr std::size_t kMaxOutputsSeen = 64;

inline constexpr std::int32_t kNoAuxStatus = -1;

// Why a runtime refused for want of rights, when it did.
enum class RightsRefusal : std::uint8_t {
    kNone,
    kAdministrator,  // the runtime makes no AUX write for a program without administrator rights
    kKernelDevice,   // the kernel's DP AUX device is not open to this user
};

// What the latest opening found and did, kept until the next opening; the runtime's own result
// values never reach the three exported functions, only this record.
struct LayerReport {
    bool panelFound;              // exactly one output qualified, and it was taken
    const RuntimeFacts* runtime;  // the runtime the taken output belongs to, or null
    std::uint32_t panelAdapter;   // where the taken output sits, when panelFound
    std::uint32_t panelOutput;
    std::size_t outputsSeen;  // entries of seen[] filled; more outputs than it holds are not listed
    OutputSeen seen[kMaxOutputsSeen];
    LowPowerState psr;
    // The runtime's last failure in this process and the entry point that returned it; 0 and
    // null when it has not failed. The result is the runtime's own value as its 32-bit pattern;
    // the AUX status, where the runtime reports one apart from its result, is kept beside,
    // kNoAuxStatus (-1) when the failure carried none.
    std::uint32_t runtimeResult;
    const char* runtimeCall;
    const RuntimeFacts* failedRuntime;
    std::int32_t auxStatus;
    // The same failure in the runtime's words, its result named as its header names it
    // ("ctlAUXAccess returned 0x48000014 (CTL_RESULT_ERROR_AUX_TIMEOUT)"); empty when none.
    char runtimeFailure[256];
    // Below the runtime, where there is one: the kernel's word for the transfer it refused
    // ("EIO (Input/output error)"); empty when none was refused or there is no kernel below.
    char kernelError[128];
    RightsRefusal rights;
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

// Lets a test make the runtimes' list allocations fail, every runtime's. Null restores the
// default allocator.
using HandleListAllocator = void* (*)(std::size_t count, std::size_t handleSize);
void SetHandleListAllocatorForTesting(HandleListAllocator allocator);

}  // namespace gpuaux

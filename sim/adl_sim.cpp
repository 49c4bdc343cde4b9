/*
 * Simulates AMD's display library on top of one simulated panel that all contexts share. The first
 * context powers the panel on and builds a session holding the display list, EDID, pause flag and
 * AUX call count; destroying the last context drops it all. An entry point that takes a context
 * locks the mutex, has the handle checked against the live contexts, then its arguments, and only
 * then touches the session. An AUX call goes on to find its display, runs against the panel or
 * gets a stock answer for another output, and ends up in the trace if one is kept. Errors come
 * back as result codes, with exceptions caught before they can leave a noexcept call.
 */
#include "sim/adl_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>

#include "sim/dpcd_map.h"
#include "sim/edid_sink.h"
#include "sim/power_on.h"

// Each context keeps the memory callback it was created with: the library allocates a context's
// lists through that context's own.
struct tcon_sim::adl::ContextObject {
    // Called by DisplayInfo with a size in bytes. Create refuses a null one, so it needs no check
    // before use.
    tcon_sim::adl::Allocator allocate;
};

namespace tcon_sim {

// One display of one GPU, made once when the session is built. Pointers to these stay valid as
// long as the session does, because the list is not changed afterwards.
struct AdlSim::Display {
    AmdDisplayKind kind;
    int gpu;
    int position;        // the display's logical index
    int logicalAdapter;  // the adapter index its record names
};

// The state of one power-on, shared by all contexts and guarded by the owner's mutex. The
// constructor dereferences config.amd, so Create has to make sure it is set first.
struct AdlSim::Session {
    explicit Session(PoweredPanel poweredPanel)
        : powered(std::move(poweredPanel)),
          amd(*powered.config.amd),
          edid(powered.config.edid.empty() ? MakeDefaultEdid() : powered.config.edid) {
        for (std::size_t gpu = 0; gpu < amd.gpus.size(); ++gpu) {
            for (std::size_t position = 0; position < amd.gpus[gpu].size(); ++position) {
                const AmdDisplayKind kind = amd.gpus[gpu][position];
                // Such a panel names its GPU's second adapter index instead of the first. With
                // three indexes per GPU, one on GPU 1 gets 3 + 1 = 4, and FindDisplay then reaches
                // it under adapter 4 only.
                const int second = kind == AmdDisplayKind::kPanelSecondIndex ? 1 : 0;
                displays.push_back({kind, static_cast<int>(gpu), static_cast<int>(position),
                                    LogicalAdapter(static_cast<int>(gpu)) + second});
            }
        }
    }

    // Adapter indexes run GPU by GPU. Two GPUs with three indexes each give 6 adapters; adapter 4
    // belongs to GPU 4 / 3 = 1, whose first index is 3.
    int AdapterCount() const { return static_cast<int>(amd.gpus.size() * amd.indexesPerGpu); }
    int GpuOf(int adapter) const { return adapter / static_cast<int>(amd.indexesPerGpu); }
    // The index under which a GPU's displays name their adapter: its first.
    int LogicalAdapter(int gpu) const { return gpu * static_cast<int>(amd.indexesPerGpu); }

    // Must stay declared ahead of amd and edid: members are initialized in declaration order, and
    // both of those read powered.config.
    PoweredPanel powered;
    AmdGraphics amd;
    std::vector<Display> displays;
    std::vector<std::uint8_t> edid;
    // Goes away with the session, so after the last Destroy a new Create starts unpaused and the
    // mode has to be set again.
    bool paused = false;
    // Number of the current AUX call, counted from 1 within this power-on. PowerFailsAt and
    // AuxCallFails both take it to decide whether this is the call to fail.
    std::uint64_t auxCalls = 0;
};

namespace {

// Sorts by how the display is wired, not by whether it answers: an unmapped panel and a second eDP
// display count as eDP too. ConnectorOf and TypeOf both build on this, so a record's type and
// connector agree.
bool IsEdp(AmdDisplayKind kind) {
    switch (kind) {
        case AmdDisplayKind::kExternalDp:
        case AmdDisplayKind::kHdmi:
        case AmdDisplayKind::kEmptyDp:
            return false;
        case AmdDisplayKind::kPanel:
        case AmdDisplayKind::kUnmappedPanel:
        case AmdDisplayKind::kSecondEdp:
        case AmdDisplayKind::kPanelSecondIndex:
            break;
    }
    return true;
}

int ConnectorOf(AmdDisplayKind kind) {
    if (IsEdp(kind)) {
        return adl::kConnectorEdp;
    }
    // Past the eDP test only HDMI and the two DisplayPort kinds remain, so an empty port still
    // reports a DisplayPort connector.
    return kind == AmdDisplayKind::kHdmi ? adl::kConnectorHdmi : adl::kConnectorDisplayPort;
}

// An eDP display is the notebook's own LCD panel (ADL_DT_LCD_PANEL); a port's display a monitor.
int TypeOf(AmdDisplayKind kind) {
    return IsEdp(kind) ? adl::kDisplayTypeLcdPanel : adl::kDisplayTypeMonitor;
}

// The state bits for infoValue. DisplayInfo sets both bits in infoMask for every display, so a bit
// left out here reads as "no" rather than as "not known": an unmapped panel is connected but not
// mapped, an empty port neither.
int InfoValueOf(AmdDisplayKind kind) {
    switch (kind) {
        case AmdDisplayKind::kEmptyDp:
            return 0;
        case AmdDisplayKind::kUnmappedPanel:
            return adl::kInfoConnected;
        default:
            return adl::kInfoConnected | adl::kInfoMapped;
    }
}

// All eDP kinds share one name, so a caller cannot tell the panel from a second eDP display by
// name; it has to use the indexes or ask the display.
const char* NameOf(AmdDisplayKind kind) {
    switch (kind) {
        case AmdDisplayKind::kExternalDp:
            return "DP monitor";
        case AmdDisplayKind::kHdmi:
            return "HDMI monitor";
        case AmdDisplayKind::kEmptyDp:
            return "";
        default:
            return "Built-in display";
    }
}

// What the link answers for a display that is not the panel: no monitor of ours sits behind an
// external port, a second eDP display has no TCON that answers, and an unmapped display is not
// driven at all.
int StatusElsewhere(AmdDisplayKind kind) {
    switch (kind) {
        case AmdDisplayKind::kPanel:
        case AmdDisplayKind::kPanelSecondIndex:
        case AmdDisplayKind::kHdmi:
            break;
        case AmdDisplayKind::kExternalDp:
        case AmdDisplayKind::kEmptyDp:
            return adl::kAuxStatusTimeout;
        case AmdDisplayKind::kSecondEdp:
            return adl::kAuxStatusNack;
        case AmdDisplayKind::kUnmappedPanel:
            return adl::kAuxStatusInvalidOperation;
    }
    return adl::kAuxStatusSuccessful;
}

// Logs one finished call, with the record as RunAux left it. A read cut short by the sink is
// therefore logged with the shortened size: 16 bytes asked for and 4 answered gives size 4.
void Trace(TraceFile* trace, const adl::NativeAuxRecord& record, bool ok, bool elsewhere,
           int gpuAdapter, int position) {
    if (trace == nullptr) {
        return;
    }
    const bool write = record.command == adl::kAuxWriteSink;
    const int size = std::clamp(record.bytes, 0, adl::kAuxMaxBytes);
    // A write shows its bytes even when it failed, since they were offered; a failed read shows
    // none, because the buffer then holds nothing from the sink.
    const std::size_t shown = write || ok ? static_cast<std::size_t>(size) : 0;
    AuxTraceEntry entry{write,
                        static_cast<std::uint32_t>(record.address),
                        static_cast<std::uint32_t>(std::max(record.bytes, 0)),
                        std::span(reinterpret_cast<const std::uint8_t*>(record.data), shown),
                        ok,
                        false,
                        {}};
    if (elsewhere) {
        entry.elsewhere =
            std::pair(static_cast<std::uint32_t>(gpuAdapter), static_cast<std::uint32_t>(position));
    }
    trace->Append(entry);
}

}  // namespace

AdlSim::AdlSim(PanelLocator locator) : locator_(std::move(locator)) {}

AdlSim::~AdlSim() = default;

// The unnamed argument, enumConnected in the header, has no effect: the display list is the same
// either way. On failure the caller's handle is null, unless the pointer to it was itself null.
int AdlSim::Create(adl::Allocator allocate, int, adl::Context* context) noexcept {
    std::lock_guard lock(mutex_);
    if (context == nullptr) {
        return adl::kNullPointer;
    }
    *context = nullptr;
    // Tested before any power-on, so a call without a callback leaves the panel off.
    if (allocate == nullptr) {
        return adl::kInvalidCallback;
    }
    try {
        // Later contexts join the running session and find its pause flag and call count as the
        // others left them.
        if (!session_) {
            PoweredPanel powered = PowerOn(locator_());
            // A notebook without AMD graphics: the library finds no adapter to serve.
            if (!powered.config.amd) {
                return adl::kError;
            }
            session_ = std::make_unique<Session>(std::move(powered));
        }
        contexts_.push_back(std::make_unique<adl::ContextObject>(adl::ContextObject{allocate}));
        *context = contexts_.back().get();
        return adl::kOk;
    } catch (const std::exception& error) {
        ReportProblem(error.what());
        return adl::kError;
    }
}

// Compares the handle with the live contexts without dereferencing it, so an unknown pointer
// yields an error code. The kOk result is what lets callers use session_ and context->allocate
// without further tests. Takes no lock; the caller must hold mutex_, which is not recursive.
int AdlSim::Checked(adl::Context context) const {
    if (context == nullptr || !session_) {
        return adl::kInvalidParameter;
    }
    for (const auto& known : contexts_) {
        if (known.get() == context) {
            return adl::kOk;
        }
    }
    return adl::kInvalidParameter;
}

int AdlSim::Destroy(adl::Context context) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    // Frees the context object, so the handle is dead from here on. Other contexts keep theirs,
    // and the session stays while one is left.
    std::erase_if(contexts_, [context](const auto& known) { return known.get() == context; });
    if (contexts_.empty()) {
        session_.reset();
    }
    return adl::kOk;
}

int AdlSim::AdapterCount(adl::Context context, int* count) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    if (count == nullptr) {
        return adl::kNullPointer;
    }
    *count = session_->AdapterCount();
    return adl::kOk;
}

int AdlSim::AdapterInfo(adl::Context context, adl::AdapterDescription* info, int bytes) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    if (info == nullptr) {
        return adl::kNullPointer;
    }
    const int count = session_->AdapterCount();
    // The size is that of the caller's whole array, not of one record: six adapters need six
    // records. A larger array is accepted, and only its first count records are written.
    if (bytes < count * static_cast<int>(adl::kAdapterDescriptionSize)) {
        return adl::kInvalidParameterSize;
    }
    for (int i = 0; i < count; ++i) {
        adl::AdapterDescription& entry = info[i];
        std::memset(&entry, 0, sizeof entry);
        entry.size = static_cast<int>(adl::kAdapterDescriptionSize);
        entry.index = i;
        // All indexes of one GPU share a bus number, which lets a caller group them. With three
        // indexes per GPU, adapters 0 to 2 report bus 1 and adapters 3 to 5 report bus 2.
        entry.bus = session_->GpuOf(i) + 1;
        // AMD's vendor id as the library reports it, in decimal digits: the SDK's samples test
        // it against 1002, not against the PCI id 0x1002.
        entry.vendor = 1002;
        std::snprintf(entry.adapterName, sizeof entry.adapterName, "Simulated Radeon Graphics");
        std::snprintf(entry.displayName, sizeof entry.displayName, "\\\\.\\DISPLAY%d", i + 1);
        entry.present = 1;
        entry.exists = 1;
    }
    return adl::kOk;
}

// Lists the displays of the GPU behind the adapter index, so each index of one GPU gives the same
// list. The unnamed argument, forceDetect in the header, is ignored.
int AdlSim::DisplayInfo(adl::Context context, int adapter, int* count,
                        adl::DisplayDescription** list, int) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    if (count == nullptr || list == nullptr) {
        return adl::kNullPointer;
    }
    if (adapter < 0 || adapter >= session_->AdapterCount()) {
        return adl::kInvalidAdapterIndex;
    }
    const int gpu = session_->GpuOf(adapter);
    std::vector<const Display*> shown;
    for (const Display& known : session_->displays) {
        if (known.gpu == gpu) {
            shown.push_back(&known);
        }
    }
    *count = 0;
    *list = nullptr;
    // A GPU without displays is a success with count 0 and a null list; the callback is not
    // called.
    if (shown.empty()) {
        return adl::kOk;
    }
    const int n = static_cast<int>(shown.size());
    // Runs the caller's callback with mutex_ held, so the callback must not call back into this
    // object. The memory is the caller's to release; nothing here keeps or frees it.
    auto* filled = static_cast<adl::DisplayDescription*>(
        context->allocate(n * static_cast<int>(adl::kDisplayDescriptionSize)));
    if (filled == nullptr) {
        return adl::kError;
    }
    for (int j = 0; j < n; ++j) {
        adl::DisplayDescription& entry = filled[j];
        std::memset(&entry, 0, sizeof entry);
        const Display& display = *shown[static_cast<std::size_t>(j)];
        entry.logicalIndex = display.position;
        entry.physicalIndex = display.position;
        entry.logicalAdapterIndex = display.logicalAdapter;
        entry.physicalAdapterIndex = display.logicalAdapter;
        entry.controllerIndex = display.position;
        std::snprintf(entry.name, sizeof entry.name, "%s", NameOf(display.kind));
        entry.type = TypeOf(display.kind);
        entry.connector = ConnectorOf(display.kind);
        entry.infoMask = adl::kInfoConnected | adl::kInfoMapped;
        entry.infoValue = InfoValueOf(display.kind);
    }
    *count = n;
    *list = filled;
    return adl::kOk;
}

// A display is reached under the adapter index its own record names, as the library lists it.
const AdlSim::Display* AdlSim::FindDisplay(int adapter, int display) const {
    // Stricter than the listing: with three indexes per GPU, a display whose record names adapter
    // 0 is also listed under 1 and 2, but is found only under 0. Needs a live session and mutex_
    // held.
    for (const Display& known : session_->displays) {
        if (known.logicalAdapter == adapter && known.position == display) {
            return &known;
        }
    }
    return nullptr;
}

int AdlSim::NativeAux(adl::Context context, int adapter, int display,
                      adl::NativeAuxRecord* record) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    Session& session = *session_;
    // Counted before the record is looked at, so a call refused for a bad record still moves a
    // planned power failure closer. A call with a bad context does not count.
    ++session.auxCalls;
    if (session.powered.PowerFailsAt(session.auxCalls)) {
        session.powered.LosePower();
    }
    if (record == nullptr) {
        return adl::kNullPointer;
    }
    if (record->size != adl::kNativeAuxRecordSize) {
        return adl::kInvalidParameterSize;
    }
    if (adapter < 0 || adapter >= session.AdapterCount()) {
        return adl::kInvalidAdapterIndex;
    }
    const Display* found = FindDisplay(adapter, display);
    if (found == nullptr) {
        return adl::kInvalidDisplayIndex;
    }
    // Commands 2 and 3 reach the first device downstream of the GPU, not the sink: never what a
    // tool for the panel's TCON may send.
    if (record->command != adl::kAuxReadSink && record->command != adl::kAuxWriteSink) {
        return adl::kInvalidParameter;
    }
    // The sign and size tests come first, so the unsigned sum cannot wrap. The sum is the address
    // just past the last byte: one byte at kDpcdAddressLimit - 1 passes, two bytes there do not.
    if (record->bytes <= 0 || record->bytes > adl::kAuxMaxBytes || record->address < 0 ||
        static_cast<std::uint32_t>(record->address) + static_cast<std::uint32_t>(record->bytes) >
            kDpcdAddressLimit) {
        return adl::kInvalidParameter;
    }
    try {
        const int result = RunAux(*found, *record);
        // The status counts only once the call itself returned kOk; a refused call leaves in it
        // whatever the caller had there. Callers of NativeAux need to look at both parts in the
        // same way.
        const bool ok = result == adl::kOk && record->status == adl::kAuxStatusSuccessful;
        Trace(session.powered.trace.get(), *record, ok, !IsAmdPanel(found->kind), adapter, display);
        return result;
    } catch (const std::exception& error) {
        ReportProblem(error.what());
        return adl::kError;
    }
}

// Carries out a call whose record NativeAux has already checked. A refusal by the library is
// returned and leaves the status alone; a failure on the link returns kOk and sets the status. The
// order of the tests decides which answer wins: a write without administrator rights is refused
// even while the link is asleep.
int AdlSim::RunAux(const Display& display, adl::NativeAuxRecord& record) {
    Session& session = *session_;
    // An HDMI display has no AUX channel at all: the call itself is refused.
    if (display.kind == AmdDisplayKind::kHdmi) {
        return adl::kNotSupported;
    }
    if (!IsAmdPanel(display.kind)) {
        record.status = StatusElsewhere(display.kind);
        return adl::kOk;
    }
    const bool write = record.command == adl::kAuxWriteSink;
    if (write && !session.powered.config.administrator) {
        return adl::kNoAdministratorPrivileges;
    }
    // The panel's low-power features keep the link asleep until the firmware-update mode
    // pauses them: the library accepts the call and the sink never answers in time.
    if (session.amd.lowPower && !session.paused) {
        record.status = adl::kAuxStatusTimeoutDefer;
        return adl::kOk;
    }
    if (session.powered.AuxCallFails(session.auxCalls)) {
        record.status = adl::kAuxStatusTimeout;
        return adl::kOk;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(record.data);
    const auto size = static_cast<std::uint32_t>(record.bytes);
    const auto address = static_cast<std::uint32_t>(record.address);
    if (write) {
        session.powered.panel->Write(address, std::span(bytes, size));
    } else {
        // The sink may answer with less than was asked for. With a limit of 4, a 16-byte read
        // fills data[0] to data[3], leaves the rest untouched and sets bytes to 4, so the caller
        // has to read bytes again to know what is valid.
        const std::uint32_t answered = std::min(size, session.powered.config.auxReadLimit);
        session.powered.panel->Read(address, std::span(bytes, answered));
        record.bytes = static_cast<int>(answered);
    }
    record.status = adl::kAuxStatusSuccessful;
    return adl::kOk;
}

int AdlSim::EdidData(adl::Context context, int adapter, int display,
                     adl::EdidRecord* record) noexcept {
    std::lock_guard lock(mutex_);
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    if (record == nullptr) {
        return adl::kNullPointer;
    }
    if (record->size != adl::kEdidRecordSize) {
        return adl::kInvalidParameterSize;
    }
    if (record->blockIndex < 0 || record->blockIndex >= adl::kEdidBlockLimit) {
        return adl::kInvalidParameter;
    }
    const Display* found = FindDisplay(adapter, display);
    if (found == nullptr) {
        return adl::kInvalidDisplayIndex;
    }
    if (!IsAmdPanel(found->kind)) {
        return adl::kError;
    }
    constexpr std::size_t kBlock = 128;
    const std::vector<std::uint8_t>& edid = session_->edid;
    const auto first = static_cast<std::size_t>(record->blockIndex) * kBlock;
    // Finds the end of the EDID: with 256 bytes, block 1 starts at 128 and is served, while block
    // 2 would start at 256 and is refused.
    if (first >= edid.size()) {
        return adl::kInvalidParameter;
    }
    std::memset(record->data, 0, sizeof record->data);
    std::memcpy(record->data, edid.data() + first, kBlock);
    record->edidSize = static_cast<int>(kBlock);
    return adl::kOk;
}

// Sets found only after the context, the support for the mode and the record pointer have passed,
// and leaves it null for an unknown display. Callers may dereference it only after kOk.
int AdlSim::CheckedFirmwareUpdate(adl::Context context, int adapter, int display,
                                  const adl::FirmwareUpdateRecord* record,
                                  const Display** found) const {
    if (const int checked = Checked(context); checked != adl::kOk) {
        return checked;
    }
    if (!session_->amd.firmwareUpdateMode) {
        return adl::kNotSupported;
    }
    if (record == nullptr) {
        return adl::kNullPointer;
    }
    *found = FindDisplay(adapter, display);
    return *found != nullptr ? adl::kOk : adl::kInvalidDisplayIndex;
}

int AdlSim::SetFirmwareUpdateMode(adl::Context context, int adapter, int display,
                                  adl::FirmwareUpdateRecord* record) noexcept {
    std::lock_guard lock(mutex_);
    const Display* found = nullptr;
    if (const int checked = CheckedFirmwareUpdate(context, adapter, display, record, &found);
        checked != adl::kOk) {
        return checked;
    }
    if (!IsAmdPanel(found->kind)) {
        return adl::kNotSupported;
    }
    // Any nonzero value pauses, zero resumes. From then on RunAux lets calls through to a panel
    // with low-power features, for all contexts at once.
    session_->paused = record->first != 0;
    // The mode has already changed, so a note that cannot be written is reported but does not turn
    // the result into an error.
    try {
        if (session_->powered.trace) {
            session_->powered.trace->AppendNote(
                std::string("firmware-update mode: ") + (session_->paused ? "paused" : "resumed") +
                ", display " + std::to_string(adapter) + ":" + std::to_string(display));
        }
    } catch (const std::exception& error) {
        ReportProblem(error.what());
    }
    return adl::kOk;
}

int AdlSim::GetFirmwareUpdateStatus(adl::Context context, int adapter, int display,
                                    adl::FirmwareUpdateRecord* record) noexcept {
    std::lock_guard lock(mutex_);
    const Display* found = nullptr;
    if (const int checked = CheckedFirmwareUpdate(context, adapter, display, record, &found);
        checked != adl::kOk) {
        return checked;
    }
    // The one flag of the session, set by whichever context changed it last.
    record->first = session_->paused ? 1 : 0;  // ready_for_update
    return adl::kOk;
}

// Needs no context and no lock: it works from the locator alone, so a tool can ask for the name
// before it calls Create.
std::uint32_t AdlSim::PanelLockName(char* buffer, std::uint32_t capacity) noexcept {
    return tcon_sim::PanelLockName(locator_, buffer, capacity);
}

std::uint32_t AdlSim::PanelStateFolder(char* buffer, std::uint32_t capacity) noexcept {
    return tcon_sim::PanelStateFolder(locator_, buffer, capacity);
}

bool AdlSim::Paused() const {
    std::lock_guard lock(mutex_);
    // False as well when no context exists, since the flag lives in the session.
    return session_ && session_->paused;
}

}  // namespace tcon_sim

// AMD's display library behind the seam. It lists one GPU under several adapter indexes and each
// display under every one of them; a display counts once, under the adapter index its own record
// names, as AMD's samples count them. The panel is the one display whose connector is eDP and
// that is connected and mapped; the firmware-update mode pauses its low-power features. The
// library is not thread-safe: the layer's one caller at a time serialises every call. Each
// opening has an ADL2 context of its own, which AMD documents as not interfering with any other
// client's in the process.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gpuaux/adl_api.h"
#include "gpuaux/adl_result.h"
#include "gpuaux/graphics_runtime.h"
#include "platform/sleep.h"

namespace gpuaux {
namespace {

// The SDK's sample polls every 100 ms and without end; three seconds is far longer than a driver
// takes to pause, and a tool that hangs is worse than one that goes on and says so.
constexpr std::uint32_t kReadyPollMs = 100;
constexpr int kReadyPolls = 30;

const char* FirmwareUpdateText(LowPowerState state) {
    switch (state) {
        case LowPowerState::kNotOffered:
            return "the driver offers no firmware-update mode; transfers may fail";
        case LowPowerState::kSwitchedOff:
            return "paused (firmware-update mode), and resumed at the close";
        case LowPowerState::kStillOn:
            return "could not be paused; transfers may fail";
        case LowPowerState::kUnreadable:
            return "pause asked for, but the driver never said it was ready; transfers may fail";
        case LowPowerState::kLeftOff:
            return "paused, and could not be resumed";
        case LowPowerState::kUnknown:
        case LowPowerState::kOff:
            break;
    }
    return "unknown";
}

// The firmware-update mode pauses more than Panel Self Refresh (Panel Replay and the like), so
// it is named by what it pauses.
const RuntimeFacts kAmdFacts{
    "AMD display library",
    "amd-display-library",
    "display",
    "Display library",
    "through AMD's display library a connected, mapped eDP display",
    "Low-power features",
    "the panel's low-power features",
    "paused (firmware-update mode)",
    "resumed",
    &FirmwareUpdateText,
    true,
    "the panel's low-power features could not be resumed (the driver's firmware-update mode stays "
    "set): the panel draws more power until they are; restart the notebook to resume them",
};

RuntimeFailureSink g_adlNote = nullptr;

std::string AdlNamed(const char* name) {
    return name != nullptr ? name : "a value the library's header does not name";
}

// "ADL2_Display_NativeAUXChannel_Access returned 0 (ADL_OK), AUX status 3
// (ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT)".
std::string AdlFailureText(int result, const char* call, std::int32_t auxStatus) {
    std::string text = std::string(call) + " returned " + std::to_string(result) + " (" +
                       AdlNamed(AdlResultName(result)) + ")";
    if (auxStatus != kNoAuxStatus) {
        text += ", AUX status " + std::to_string(auxStatus) + " (" +
                AdlNamed(AdlAuxStatusName(auxStatus)) + ")";
    }
    return text;
}

void NoteFailure(int result, const char* call, std::int32_t auxStatus = kNoAuxStatus) {
    RuntimeFailure failure{&kAmdFacts, static_cast<std::uint32_t>(result),      call,
                           auxStatus,  AdlFailureText(result, call, auxStatus), {},
                           {}};
    if (result == kAdlErrNoAdministrator) {
        failure.rights = RightsRefusal::kAdministrator;
    }
    g_adlNote(failure);
}

bool Succeeded(int result, const char* call) {
    if (result != kAdlOk) {
        NoteFailure(result, call);
    }
    return result == kAdlOk;
}

// The library hands back the display list in memory from here; the layer frees it.
void* PLATFORM_STDCALL AllocateForLibrary(int size) {
    return size > 0 ? AllocateRuntimeList(static_cast<std::size_t>(size), 1) : nullptr;
}

bool IsPanelDisplay(const OutputSeen& seen) {
    return seen.propertiesRead && seen.connector == ConnectorKind::kEmbeddedDisplayPort &&
           seen.attached && seen.active;
}

ConnectorKind AdlConnector(int connector) {
    switch (connector) {
        case kAdlDisplayConnectorEdp:
            return ConnectorKind::kEmbeddedDisplayPort;
        case kAdlDisplayConnectorDisplayPort:
            return ConnectorKind::kDisplayPort;
        case kAdlDisplayConnectorHdmi:
        case kAdlDisplayConnectorHdmiTypeB:
            return ConnectorKind::kHdmi;
        case kAdlDisplayConnectorUnknown:
            return ConnectorKind::kUnknown;
        default:
            return ConnectorKind::kOther;
    }
}

class FirmwareUpdatePause : public LowPowerPause {
  public:
    FirmwareUpdatePause(AdlContext context, PanelOutputIndex panel, PfnAdlFirmwareUpdate set,
                        PfnAdlFirmwareUpdate get)
        : context_(context), panel_(panel), set_(set) {
        if (set_ == nullptr) {
            state_ = LowPowerState::kNotOffered;
            return;
        }
        AdlFirmwareUpdateRecord pause{};
        pause.bytes[0] = 1;  // pause_for_update
        const int result = Call(set_, pause);
        if (result == kAdlErrNotSupported) {
            state_ = LowPowerState::kNotOffered;
            return;
        }
        if (!Succeeded(result, kAdlSetFirmwareUpdateName)) {
            state_ = LowPowerState::kStillOn;
            return;
        }
        paused_ = true;
        state_ = WaitUntilReady(get);
    }

    ~FirmwareUpdatePause() override { Restore(); }

    bool Restore() override {
        if (!paused_) {
            return state_ != LowPowerState::kLeftOff;
        }
        paused_ = false;
        AdlFirmwareUpdateRecord resume{};  // pause_for_update false
        if (!Succeeded(Call(set_, resume), kAdlSetFirmwareUpdateName)) {
            state_ = LowPowerState::kLeftOff;
            return false;
        }
        return true;
    }

    FirmwareUpdatePause(const FirmwareUpdatePause&) = delete;
    FirmwareUpdatePause& operator=(const FirmwareUpdatePause&) = delete;

    LowPowerState State() const override { return state_; }

  private:
    int Call(PfnAdlFirmwareUpdate fn, AdlFirmwareUpdateRecord& record) const {
        return fn(context_, static_cast<int>(panel_.adapter), static_cast<int>(panel_.output),
                  &record);
    }

    // Paused, but not yet known to be: the driver says when its features have stopped.
    LowPowerState WaitUntilReady(PfnAdlFirmwareUpdate get) const {
        if (get == nullptr) {
            return LowPowerState::kUnreadable;
        }
        for (int poll = 0; poll < kReadyPolls; ++poll) {
            AdlFirmwareUpdateRecord status{};
            const int result = Call(get, status);
            if (!Succeeded(result, kAdlGetFirmwareUpdateName)) {
                return LowPowerState::kUnreadable;
            }
            if (status.bytes[0] == 1) {  // ready_for_update
                return LowPowerState::kSwitchedOff;
            }
            platform::SystemSleep(kReadyPollMs);
        }
        return LowPowerState::kUnreadable;
    }

    AdlContext context_;
    PanelOutputIndex panel_;
    PfnAdlFirmwareUpdate set_;
    bool paused_ = false;
    LowPowerState state_ = LowPowerState::kUnknown;
};

class AmdDisplayLibrary : public GraphicsRuntime {
  public:
    AmdDisplayLibrary() : GraphicsRuntime(kAdlBaseName, kAdlCreateName) {}
    const RuntimeFacts& Facts() const override { return kAmdFacts; }

    PanelSearch FindPanel(LayerReport& report) override {
        DestroyContext();
        auto create = Lookup<PfnAdlCreate>(kAdlCreateName);
        // 1: only the adapters that are present and connected are listed. A library that finds
        // no AMD GPU to start on is a notebook without one, not a failure to tell.
        if (create == nullptr || create(&AllocateForLibrary, 1, &context_) != kAdlOk) {
            context_ = nullptr;
            return {OpenOutcome::kLibraryUnavailable, 0};
        }
        auto count = Lookup<PfnAdlAdapterCount>(kAdlAdapterCountName);
        auto info = Lookup<PfnAdlAdapterInfo>(kAdlAdapterInfoName);
        int adapters = 0;
        if (count == nullptr || info == nullptr ||
            !Succeeded(count(context_, &adapters), kAdlAdapterCountName) || adapters <= 0 ||
            adapters > kMaxAdapters) {
            return {OpenOutcome::kLibraryUnavailable, 0};
        }
        auto* list = static_cast<AdlAdapterInfo*>(
            AllocateRuntimeList(static_cast<std::size_t>(adapters), sizeof(AdlAdapterInfo)));
        if (list == nullptr) {
            return {OpenOutcome::kOutputListNoMemory, 0};
        }
        PanelSearch search{OpenOutcome::kLibraryUnavailable, 0};
        if (Succeeded(info(context_, list, adapters * static_cast<int>(sizeof(AdlAdapterInfo))),
                      kAdlAdapterInfoName)) {
            search = FindPanelDisplay(list, adapters, report);
        }
        std::free(list);
        return search;
    }

    PanelOutputIndex Panel() const override { return panel_; }

    std::unique_ptr<LowPowerPause> PauseLowPower() override {
        return std::unique_ptr<LowPowerPause>(new (std::nothrow) FirmwareUpdatePause(
            context_, panel_, Lookup<PfnAdlFirmwareUpdate>(kAdlSetFirmwareUpdateName),
            Lookup<PfnAdlFirmwareUpdate>(kAdlGetFirmwareUpdateName)));
    }

    // Done only when the library accepts the call and the link's status is "successful": the
    // library reports ADL_OK for a transaction that the sink refused.
    bool Transact(RuntimeTransaction& transaction) override {
        if (access_ == nullptr) {
            access_ = Lookup<PfnAdlNativeAux>(kAdlNativeAuxName);
        }
        if (!found_ || access_ == nullptr) {
            return false;
        }
        AdlNativeAuxRecord record;
        std::memset(&record, 0, sizeof record);
        record.size = sizeof record;
        record.command = transaction.write ? kAdlAuxWrite : kAdlAuxRead;
        record.address = static_cast<int>(transaction.address);
        record.dataSize = static_cast<int>(transaction.length);
        if (transaction.write) {
            std::memcpy(record.data, transaction.data, transaction.length);
        }
        const int result = access_(context_, static_cast<int>(panel_.adapter),
                                   static_cast<int>(panel_.output), &record);
        transaction.returned = 0;
        if (result != kAdlOk) {
            transaction.result = static_cast<std::uint32_t>(result);
            NoteFailure(result, kAdlNativeAuxName);
            return false;
        }
        if (record.auxStatus != kAdlAuxStatusSuccessful) {
            transaction.result = static_cast<std::uint32_t>(record.auxStatus);
            NoteFailure(result, kAdlNativeAuxName, record.auxStatus);
            return false;
        }
        transaction.result = 0;
        if (!transaction.write) {
            const int answered = record.dataSize < 0 ? 0 : record.dataSize;
            transaction.returned =
                std::min<std::uint32_t>(static_cast<std::uint32_t>(answered), transaction.length);
            std::memcpy(transaction.data, record.data, transaction.returned);
        }
        return true;
    }

    // Block by block, as the SDK declares the call: which part of a block beyond the first 128
    // bytes the library fills is not documented, so only each block's first 128 bytes are taken,
    // and block 0 answers the base block.
    std::optional<std::vector<std::uint8_t>> ReadEdid() override {
        auto get = Lookup<PfnAdlEdid>(kAdlEdidName);
        if (!found_ || get == nullptr) {
            return std::nullopt;
        }
        constexpr std::size_t kBlock = 128;
        // The call's last block is 2: a base block and two extensions at most.
        constexpr int kBlocksOffered = 3;
        std::vector<std::uint8_t> edid;
        int blocks = 1;
        for (int block = 0; block < blocks && block < kBlocksOffered; ++block) {
            AdlEdidRecord record;
            std::memset(&record, 0, sizeof record);
            record.size = sizeof record;
            record.blockIndex = block;
            const int result = get(context_, static_cast<int>(panel_.adapter),
                                   static_cast<int>(panel_.output), &record);
            if (!Succeeded(result, kAdlEdidName) || record.edidSize < static_cast<int>(kBlock)) {
                return std::nullopt;
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data);
            edid.insert(edid.end(), bytes, bytes + kBlock);
            if (block == 0) {
                blocks = 1 + bytes[126];
            }
        }
        return edid;
    }

    void Close() override {
        DestroyContext();
        library_.Unload();
    }

    LayerSnapshot Holding() const override { return {library_.Loaded(), false, false, 0}; }

  private:
    // More than any machine has; a count beyond it is not believed.
    static constexpr int kMaxAdapters = 256;

    void DestroyContext() {
        if (context_ != nullptr) {
            if (auto destroy = Lookup<PfnAdlDestroy>(kAdlDestroyName)) {
                destroy(context_);
            }
            context_ = nullptr;
        }
        found_ = false;
        panel_ = {};
        access_ = nullptr;
    }

    PanelSearch FindPanelDisplay(const AdlAdapterInfo* adapters, int count, LayerReport& report) {
        auto displays = Lookup<PfnAdlDisplayInfo>(kAdlDisplayInfoName);
        if (displays == nullptr) {
            return {OpenOutcome::kOutputsUnavailable, 0};
        }
        std::uint32_t panels = 0;
        for (int i = 0; i < count; ++i) {
            const int adapter = adapters[i].adapterIndex;
            int shown = 0;
            AdlDisplayInfo* list = nullptr;
            // An index that lists no display of its own fails on some drivers: AMD's samples go
            // on with the next one, and so does the layer.
            if (!Succeeded(displays(context_, adapter, &shown, &list, 0), kAdlDisplayInfoName)) {
                std::free(list);
                continue;
            }
            for (int j = 0; list != nullptr && j < shown; ++j) {
                const AdlDisplayInfo& display = list[j];
                if (display.id.logicalAdapterIndex != adapter) {
                    continue;
                }
                // The library says "connected" and "mapped" (driven by a controller); an eDP
                // connector is the notebook's own.
                const ConnectorKind connector = AdlConnector(display.connector);
                OutputSeen seen{static_cast<std::uint32_t>(adapter),
                                static_cast<std::uint32_t>(display.id.logicalIndex),
                                true,
                                connector,
                                (display.infoValue & kAdlDisplayConnected) != 0,
                                (display.infoValue & kAdlDisplayMapped) != 0,
                                connector == ConnectorKind::kEmbeddedDisplayPort,
                                &kAmdFacts};
                NoteSeen(report, seen);
                if (IsPanelDisplay(seen) && ++panels == 1) {
                    panel_ = {seen.adapter, seen.output};
                    found_ = true;
                }
            }
            std::free(list);
        }
        if (panels != 1) {
            found_ = false;
        }
        return {OpenOutcome::kOpen, panels};
    }

    AdlContext context_ = nullptr;
    bool found_ = false;
    PanelOutputIndex panel_{};
    PfnAdlNativeAux access_ = nullptr;
};

}  // namespace

std::unique_ptr<GraphicsRuntime> MakeAmdDisplayLibrary(RuntimeFailureSink note) {
    g_adlNote = note;
    return std::unique_ptr<GraphicsRuntime>(new (std::nothrow) AmdDisplayLibrary);
}

}  // namespace gpuaux

// AMD's display library over one simulated panel, as plain C++ so that tests can own an instance;
// the shared library's exports forward to a single static one. It models what the public SDK
// documents and its samples rely on: one GPU listed under several adapter indexes, each display
// listed under every one of them with its own logical adapter index, the display list allocated
// through the caller's function, an AUX result in two parts (the call's result and the link's
// status), and a firmware-update mode that pauses the panel's low-power features.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/adl_records.h"
#include "sim/panel_place.h"

namespace tcon_sim {

class AdlSim {
  public:
    explicit AdlSim(PanelLocator locator = PanelFileFromEnvironment);
    ~AdlSim();
    AdlSim(const AdlSim&) = delete;
    AdlSim& operator=(const AdlSim&) = delete;

    // The first context powers the panel on; it stays on until the last one is destroyed.
    int Create(adl::Allocator allocate, int enumConnected, adl::Context* context) noexcept;
    int Destroy(adl::Context context) noexcept;
    int AdapterCount(adl::Context context, int* count) noexcept;
    int AdapterInfo(adl::Context context, adl::AdapterDescription* info, int bytes) noexcept;
    int DisplayInfo(adl::Context context, int adapter, int* count, adl::DisplayDescription** list,
                    int forceDetect) noexcept;
    int NativeAux(adl::Context context, int adapter, int display,
                  adl::NativeAuxRecord* record) noexcept;
    // The panel's EDID a 128-byte block a call; no other display has one, no monitor being
    // behind an external port.
    int EdidData(adl::Context context, int adapter, int display, adl::EdidRecord* record) noexcept;
    int SetFirmwareUpdateMode(adl::Context context, int adapter, int display,
                              adl::FirmwareUpdateRecord* record) noexcept;
    int GetFirmwareUpdateStatus(adl::Context context, int adapter, int display,
                                adl::FirmwareUpdateRecord* record) noexcept;

    // The same name as the simulated Intel runtime gives this panel: one panel, one lock.
    std::uint32_t PanelLockName(char* buffer, std::uint32_t capacity) noexcept;
    std::uint32_t PanelStateFolder(char* buffer, std::uint32_t capacity) noexcept;

    // Whether the firmware-update mode is set now. For tests.
    bool Paused() const;

  private:
    struct Session;
    struct Display;

    const Display* FindDisplay(int adapter, int display) const;
    int Checked(adl::Context context) const;
    // What both firmware-update calls check first, in the library's order; the display in `found`.
    int CheckedFirmwareUpdate(adl::Context context, int adapter, int display,
                              const adl::FirmwareUpdateRecord* record, const Display** found) const;
    int RunAux(const Display& display, adl::NativeAuxRecord& record);

    PanelLocator locator_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<adl::ContextObject>> contexts_;
    std::unique_ptr<Session> session_;
};

}  // namespace tcon_sim

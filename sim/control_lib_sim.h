// The control library's entry points over one simulated panel, as plain C++ so that tests can
// own an instance; the shared library's exports forward to a single static one. Like the runtime,
// it serves several callers at once: the first ctlInit powers the panel on, later ones join it,
// and the last ctlClose powers it off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/ctl_records.h"
#include "sim/panel.h"
#include "sim/panel_place.h"
#include "sim/replay.h"
#include "sim/runtime_callers.h"

namespace tcon_sim {

class ControlLibSim {
  public:
    explicit ControlLibSim(PanelLocator locator = PanelFileFromEnvironment);
    ~ControlLibSim();
    ControlLibSim(const ControlLibSim&) = delete;
    ControlLibSim& operator=(const ControlLibSim&) = delete;

    // With no caller open, a power-on: the panel file is read again and volatile state starts
    // over. With one open, the new caller joins what is there.
    ctl::Result Init(ctl::InitRecord* args, ctl::ApiHandle* api) noexcept;
    ctl::Result EnumerateDevices(ctl::ApiHandle api, std::uint32_t* count,
                                 ctl::AdapterHandle* adapters) noexcept;
    ctl::Result EnumerateDisplayOutputs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                        ctl::OutputHandle* outputs) noexcept;
    ctl::Result GetDeviceProperties(ctl::AdapterHandle adapter,
                                    ctl::DeviceProperties* properties) noexcept;
    ctl::Result GetDisplayProperties(ctl::OutputHandle output,
                                     ctl::DisplayProperties* properties) noexcept;
    ctl::Result GetEncoderProperties(ctl::OutputHandle output,
                                     ctl::EncoderProperties* properties) noexcept;
    // Panel Self Refresh is the one setting the library keeps, and only the panel has it.
    ctl::Result GetPowerCaps(ctl::OutputHandle output, ctl::PowerCaps* caps) noexcept;
    ctl::Result GetPowerSetting(ctl::OutputHandle output, ctl::PowerSettings* settings) noexcept;
    ctl::Result SetPowerSetting(ctl::OutputHandle output, ctl::PowerSettings* settings) noexcept;
    ctl::Result AuxAccess(ctl::OutputHandle output, ctl::AuxRecord* args) noexcept;
    // I2C on the output's own bus: for an eDP panel its DDC, carried over the AUX channel, so
    // each transfer is made of I2C-over-AUX transactions of 16 bytes with the offset written
    // first, and meets what they meet (see AuxAccess). Only the EDID's EEPROM answers.
    ctl::Result I2cAccess(ctl::OutputHandle output, ctl::I2cRecord* args) noexcept;
    // A notebook's panel has no I2C pin pair of its own to offer: none is listed, and no handle
    // is one of ours.
    ctl::Result EnumerateI2cPinPairs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                     ctl::I2cPinPairHandle* pairs) noexcept;
    ctl::Result I2cAccessOnPinPair(ctl::I2cPinPairHandle pair, void* args) noexcept;
    // An adapter's list of something the simulator has none of (pin pairs, frequency domains):
    // a count of 0 asked is answered 0; any other count is not the number there are.
    ctl::Result EnumerateNothing(ctl::AdapterHandle adapter, std::uint32_t* count) noexcept;
    // A loader's choice of runtime path: accepted, and nothing changes.
    ctl::Result SetRuntimePath(ctl::RuntimePathRecord* args) noexcept;
    // CTL_RESULT_SUCCESS_STILL_OPEN_BY_ANOTHER_CALLER while another caller stays open.
    ctl::Result Close(ctl::ApiHandle api) noexcept;

    // The panel's lock and state folder (panel_place.h).
    std::uint32_t PanelLockName(char* buffer, std::uint32_t capacity) noexcept;
    std::uint32_t PanelStateFolder(char* buffer, std::uint32_t capacity) noexcept;

    // The panel of the current power-on, null outside one. For tests; not locked.
    Panel* CurrentPanel();

  private:
    // What one power-on holds, shared by every caller.
    struct Session;

    ctl::Result PowerOnLocked();
    ctl::Result CheckPowerSettings(ctl::OutputHandle output,
                                   const ctl::PowerSettings* settings) const;
    ctl::Result AuxAccessLocked(ctl::OutputHandle output, ctl::AuxRecord* args,
                                std::uint32_t& latencyUs) noexcept;
    ctl::Result RunAux(Session& session, const ctl::OutputObject& output, ctl::AuxRecord& args);
    ctl::Result ReplayAux(Session& session, ctl::AuxRecord& args);
    void FollowReplayKey(const Session& session);

    PanelLocator locator_;
    std::mutex mutex_;
    RuntimeCallers callers_;
    std::unique_ptr<Session> session_;  // set exactly while a caller is open
    // Outlives power-ons: a program that opens the layer again goes on where its record stands.
    std::unique_ptr<Replay> replay_;
};

}  // namespace tcon_sim

// What one power-on of the simulated library holds, shared by every caller, for the files that
// implement its entry points.
#pragma once

#include <cstdint>
#include <string>

#include "sim/control_lib_sim.h"
#include "sim/edid_sink.h"
#include "sim/panel_place.h"
#include "sim/power_on.h"

namespace tcon_sim {

struct ControlLibSim::Session {
    explicit Session(PoweredPanel poweredPanel)
        : powered(std::move(poweredPanel)),
          psr(powered.config.psr),
          edid(powered.config.edid.empty() ? MakeDefaultEdid() : powered.config.edid) {}

    bool OffersPsr(OutputKind kind) const {
        const bool panel = kind == OutputKind::kPanel || kind == OutputKind::kPanelInactive;
        return panel && powered.config.psrSupported;
    }

    PoweredPanel powered;
    bool psr;
    EdidSink edid;
    std::uint64_t auxCalls = 0;
};

}  // namespace tcon_sim

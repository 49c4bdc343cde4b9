// What one power-on of the simulated library holds, shared by every caller, for the files that
// implement its entry points.
#pragma once

#include <cstdint>
#include <string>

#include "sim/control_lib_sim.h"
#include "sim/edid_sink.h"
#include "sim/power_on.h"

namespace tcon_sim {

// One line on standard error, for what a caller's result value cannot say.
void ReportProblem(const std::string& what);

struct ControlLibSim::Session {
    explicit Session(PoweredPanel poweredPanel)
        : powered(std::move(poweredPanel)),
          psr(powered.config.psr),
          edid(powered.config.edid.empty() ? MakeDefaultEdid() : powered.config.edid) {}

    // The cut call never reaches the panel: a transaction the power did not outlast is lost.
    bool PowerFailsAt(std::uint64_t call) const {
        return powered.config.powerCutAt != 0 && call == powered.config.powerCutAt;
    }

    bool AuxCallFails(std::uint64_t call) const {
        const std::uint64_t first = powered.config.failAuxAt;
        const std::uint64_t count = powered.config.failAuxCount;
        return first != 0 && call >= first && (count == 0 || call < first + count);
    }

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

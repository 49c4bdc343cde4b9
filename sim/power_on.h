#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "sim/aux_trace.h"
#include "sim/panel.h"
#include "sim/panel_config.h"
#include "sim/panel_file.h"

namespace tcon_sim {

// Everything that exists from one power-on of the panel to the next.
struct PoweredPanel {
    PanelConfig config;
    std::unique_ptr<PanelFile> file;   // null for the built-in panel
    std::unique_ptr<TraceFile> trace;  // null unless the panel file asks for one
    std::unique_ptr<Panel> panel;

    // The panel file's faults, by the n-th AUX call since power-on (1-based), the same through
    // either library. A record played back decides every answer itself, so its player asks
    // neither. Whether the power fails before this call: the call never reaches the panel.
    bool PowerFailsAt(std::uint64_t call) const;
    // Whether the link refuses this call (fail_aux_at, fail_aux_count).
    bool AuxCallFails(std::uint64_t call) const;
    // The notebook loses power: a warm panel's TCON forgets its state, and the process ends as
    // CutPower() ends it.
    [[noreturn]] void LosePower();
};

// From the panel file when one is named, else the built-in factory panel. Throws PanelFileError
// with a message that names the file.
PoweredPanel PowerOn(const std::optional<std::filesystem::path>& panelFile);

}  // namespace tcon_sim

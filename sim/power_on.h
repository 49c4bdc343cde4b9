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
};

// From the panel file when one is named, else the built-in factory panel. Throws PanelFileError
// with a message that names the file.
PoweredPanel PowerOn(const std::optional<std::filesystem::path>& panelFile);

}  // namespace tcon_sim

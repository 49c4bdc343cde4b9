#pragma once

#include <nlohmann/json_fwd.hpp>

#include "sim/panel_config.h"

namespace tcon_sim {

// Keys the simulator does not know are left alone, so a panel file may carry notes of its own.
// Throws PanelFileError naming the first key with a bad value.
PanelConfig ParsePanelConfig(const nlohmann::ordered_json& document);

}  // namespace tcon_sim

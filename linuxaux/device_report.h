// What a person servicing the notebook needs to know when no panel answers: every DP AUX device,
// which one the control library would use, and one line on why none can be used.
#pragma once

#include <nlohmann/json.hpp>

#include "linuxaux/aux_device_scan.h"

namespace linuxaux {

// The report of report_api.h for this scan. Opens (and closes at once) each eDP device to learn
// whether it can be used; nothing is read or written.
nlohmann::json DeviceReport(const AuxScan& scan);

}  // namespace linuxaux

// Tying a DP AUX device that its driver did not register under the connector to that connector,
// by what the kernel's sources say each driver leaves in sysfs, and only where that ties it to
// one connector and no other. A device none of the rules ties keeps the reason in `untied`, for
// the device report.
#pragma once

#include <vector>

#include "linuxaux/aux_device_scan.h"

namespace linuxaux {

// After the ties by parent and by "ddc": first by the channel's name (nouveau), then by a panel
// on the channel's DisplayPort AUX bus (eDP bridges and SoC controllers).
void TieByChannelName(std::vector<AuxDevice>& devices,
                      const std::vector<ConnectorState>& connectors);
void TieByPanelOnAuxBus(std::vector<AuxDevice>& devices,
                        const std::vector<ConnectorState>& connectors);
// Last: older nouveau's "sor-%04x-%04x" channels, where one such channel and one eDP connector
// are left.
void TieByOlderNouveauName(std::vector<AuxDevice>& devices,
                           const std::vector<ConnectorState>& connectors);

}  // namespace linuxaux

// Which DP AUX devices lead to the notebook's own panel, in the order the control library offers
// them: only eDP connectors, so that an external monitor is never written to by accident, and a
// panel that a display pipe drives and keeps powered before one that is not (a hybrid-graphics
// notebook shows the same eDP panel on both GPUs, driven by one of them).
#pragma once

#include <string>
#include <vector>

#include "linuxaux/aux_device_scan.h"

namespace linuxaux {

struct PanelCard {
    std::string card;                   // "card0"
    std::vector<const AuxDevice*> aux;  // its eDP devices, the internal panel first
};

// Cards with at least one eDP device; the card of the best ranked panel first, then by number.
std::vector<PanelCard> ChoosePanelCards(const std::vector<AuxDevice>& devices);

}  // namespace linuxaux

/*
 * Takes the struct's defaults and changes status register 1 alone.
 */
#include "sim/panel_config.h"

namespace tcon_sim {

PanelConfig FactoryPanelConfig() {
    PanelConfig config;
    config.statusReg1 = 0x1C;
    return config;
}

}  // namespace tcon_sim

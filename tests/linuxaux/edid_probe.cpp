// edid-probe: opens the AUX layer as the programs do, prints the panel's EDID as the layer reads it
// (hexadecimal digits, or "none") and the runtime it came through, and closes the layer. Put
// beside the installed programs, it reaches the library they reach.
#include <cstdio>

#include "gpuaux/aux_layer.h"

int main() {
    if (gpuaux::OpenLayer() != gpuaux::OpenOutcome::kOpen) {
        std::printf("not open\n");
        gpuaux::ReleaseLayer();
        return 1;
    }
    const auto edid = gpuaux::PanelEdid();
    std::printf("%s: ", gpuaux::RuntimeName(gpuaux::Report().runtime));
    if (!edid) {
        std::printf("none\n");
    } else {
        for (const std::uint8_t byte : *edid) {
            std::printf("%02X", byte);
        }
        std::printf("\n");
    }
    gpuaux::ReleaseLayer();
    return 0;
}

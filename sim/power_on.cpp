/*
 * Builds a panel either from the factory settings and a generated flash, with a null backing, or
 * from a panel file, whose PanelFile then also serves as the panel's backing.
 */
#include "sim/power_on.h"

#include "sim/panel_file_error.h"
#include "sim/sample_images.h"

namespace tcon_sim {
namespace {

PoweredPanel PowerOnFromFile(const std::filesystem::path& path) {
    PoweredPanel powered;
    powered.file = std::make_unique<PanelFile>(path);
    powered.config = powered.file->Config();
    if (powered.config.trace) {
        powered.trace = std::make_unique<TraceFile>(powered.file->Resolve(*powered.config.trace));
    }
    // TakeFlashImage moves the image out, so it is taken once. The PanelFile lives on the heap, so
    // the raw pointer stays good when `powered` is moved.
    powered.panel =
        std::make_unique<Panel>(powered.config, powered.file->TakeFlashImage(), powered.file.get());
    return powered;
}

}  // namespace

PoweredPanel PowerOn(const std::optional<std::filesystem::path>& panelFile) {
    if (!panelFile) {
        PoweredPanel powered;
        powered.config = FactoryPanelConfig();
        powered.panel = std::make_unique<Panel>(powered.config, MakeFactoryFlash(), nullptr);
        return powered;
    }
    try {
        return PowerOnFromFile(*panelFile);
    } catch (const PanelFileError& error) {
        // Other exception types pass through without the path.
        throw PanelFileError(panelFile->string() + ": " + error.what());
    }
}

}  // namespace tcon_sim

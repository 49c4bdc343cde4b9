/*
 * Builds a panel from a panel file, or from factory settings with nothing on disk behind it. The
 * fault checks keep no count: they compare the caller's call number with the config loaded here.
 */
#include "sim/power_on.h"

#include <exception>

#include "sim/panel_file_error.h"
#include "sim/panel_place.h"
#include "sim/power_cut.h"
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
    // The panel gets a plain pointer to the file object, which stays valid when `powered` is moved
    // because the object itself lives on the heap.
    powered.panel =
        std::make_unique<Panel>(powered.config, powered.file->TakeFlashImage(), powered.file.get());
    return powered;
}

}  // namespace

bool PoweredPanel::PowerFailsAt(std::uint64_t call) const {
    return config.powerCutAt != 0 && call == config.powerCutAt;
}

bool PoweredPanel::AuxCallFails(std::uint64_t call) const {
    const std::uint64_t first = config.failAuxAt;
    const std::uint64_t count = config.failAuxCount;
    // With first 5 and count 2, calls 5 and 6 fail; count 0 fails every call from 5 on.
    return first != 0 && call >= first && (count == 0 || call < first + count);
}

void PoweredPanel::LosePower() {
    // Must precede CutPower(), which never returns; a failed save is only reported, so the power
    // still goes.
    if (config.warm && file) {
        try {
            file->SaveWarmState(false, false);
        } catch (const std::exception& error) {
            ReportProblem(error.what());
        }
    }
    CutPower();
}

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
        throw PanelFileError(panelFile->string() + ": " + error.what());
    }
}

}  // namespace tcon_sim

// The lock name that the simulated library gives the current panel file, asked of the library
// itself, as the layer asks it.
#pragma once

#include <string>

#include "gpuaux/library_hints.h"
#include "platform/module.h"
#include "sim_panel_file.h"

inline std::string SimPanelLockName() {
    const platform::ModuleHandle library = platform::LoadModuleFile(testsupport::SimLibraryPath());
    std::string name;
    if (auto named =
            reinterpret_cast<PfnPanelLockName>(platform::FindSymbol(library, kPanelLockNameName))) {
        char buffer[80] = {};
        const std::uint32_t length = named(buffer, sizeof buffer);
        name.assign(buffer, length < sizeof buffer ? length : 0);
    }
    platform::UnloadModule(library);
    return name;
}

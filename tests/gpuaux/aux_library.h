// The AUX layer's shared library as the build made it, loaded by path as another program loads it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "gpuaux/gpuaux_export.h"
#include "platform/module.h"

using PfnInit = std::int32_t(GPUAUX_CALL*)();
using PfnNativeAux = std::int32_t(GPUAUX_CALL*)(std::int32_t, std::uint32_t, std::uint8_t,
                                                std::uint8_t*);

// GPUAUX_LIBRARY_NAME comes from the build: the file name differs per platform.
inline std::filesystem::path BuiltAuxLibrary() {
    static const int anchor = 0;
    return platform::LibraryFoldersBeside(&anchor).back() / GPUAUX_LIBRARY_NAME;
}

// Closes the layer before unloading it, so that a failed check leaves nothing loaded behind.
struct LoadedAuxLibrary {
    explicit LoadedAuxLibrary(const std::filesystem::path& file)
        : module(platform::LoadModuleFile(file)) {}
    ~LoadedAuxLibrary() {
        if (auto deinit = reinterpret_cast<PfnInit>(Symbol("GPU_DeInitCAPI"))) {
            deinit();
        }
        platform::UnloadModule(module);
    }
    LoadedAuxLibrary(const LoadedAuxLibrary&) = delete;
    LoadedAuxLibrary& operator=(const LoadedAuxLibrary&) = delete;

    void* Symbol(const char* name) const { return platform::FindSymbol(module, name); }
    platform::ModuleHandle module;
};

// The three functions as other programs see them: exported by name from the shared library.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "gpuaux/gpuaux_export.h"
#include "platform/module.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

using PfnInit = std::int32_t(GPUAUX_CALL*)();
using PfnNativeAux = std::int32_t(GPUAUX_CALL*)(std::int32_t, std::uint32_t, std::uint8_t,
                                                std::uint8_t*);

const int kModuleAnchor = 0;

fs::path BuiltAuxLibrary() {
    return platform::LibraryFoldersBeside(&kModuleAnchor).back() /
           platform::SharedLibraryFileName("gpuaux");
}

struct LoadedAuxLibrary {
    explicit LoadedAuxLibrary(const fs::path& file) : module(platform::LoadModuleFile(file)) {}
    ~LoadedAuxLibrary() {
        if (auto deinit = reinterpret_cast<PfnInit>(Symbol("GPU_DeInitCAPI"))) {
            deinit();
        }
        platform::UnloadModule(module);
    }
    void* Symbol(const char* name) const { return platform::FindSymbol(module, name); }
    platform::ModuleHandle module;
};

TEST(AuxSharedLibrary, ExportsTheThreeFunctionsAndReachesThePanel) {
    testsupport::SimPanelFile panel(nlohmann::json{{"dpcd_revision", 0x14}});
    LoadedAuxLibrary library(BuiltAuxLibrary());
    ASSERT_NE(library.module, nullptr) << platform::LastModuleError();
    auto init = reinterpret_cast<PfnInit>(library.Symbol("GPU_InitCAPI"));
    auto aux = reinterpret_cast<PfnNativeAux>(library.Symbol("GPU_NativeAuxCAPI"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(aux, nullptr);
    ASSERT_NE(library.Symbol("GPU_DeInitCAPI"), nullptr);

    ASSERT_EQ(init(), 0);
    std::uint8_t revision = 0;
    EXPECT_EQ(aux(0, 0x00000, 1, &revision), 0);
    EXPECT_EQ(revision, 0x14);
}

// The control library runs with the caller's rights, so it is taken only from beside the layer's
// own module: not from the current directory, not from a search path the caller sets.
TEST(AuxSharedLibrary, FindsTheControlLibraryOnlyBesideItself) {
    testsupport::SimPanelFile panel;
    const fs::path folder = testsupport::MakeScratchFolder("gpuaux-alone");
    const fs::path copy = folder / platform::SharedLibraryFileName("gpuaux");
    fs::copy_file(BuiltAuxLibrary(), copy);
    const fs::path previous = fs::current_path();
    fs::current_path(testsupport::SimLibraryPath().parent_path());
    {
        LoadedAuxLibrary library(copy);
        ASSERT_NE(library.module, nullptr) << platform::LastModuleError();
        auto init = reinterpret_cast<PfnInit>(library.Symbol("GPU_InitCAPI"));
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init(), 3);
        EXPECT_FALSE(platform::IsModuleLoaded(testsupport::SimLibraryPath()));
    }
    fs::current_path(previous);
    fs::remove_all(folder);
}

}  // namespace

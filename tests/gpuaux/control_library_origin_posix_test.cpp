// The control library runs with the caller's rights, so it is taken only from beside the layer's
// own module: not from the current directory, not from a search path the caller sets.
#include <gtest/gtest.h>

#include "aux_library.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

TEST(AuxSharedLibrary, FindsTheControlLibraryOnlyBesideItself) {
    testsupport::SimPanelFile panel;
    const fs::path folder = testsupport::MakeScratchFolder("gpuaux-alone");
    const fs::path copy = folder / BuiltAuxLibrary().filename();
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

// The control library runs with the caller's rights, so on Windows it is taken only from the
// system directory, where the graphics driver installs it: a library of that name beside the
// layer, in the current directory or on PATH is never loaded.
#include <gtest/gtest.h>

#include "aux_library.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

TEST(AuxSharedLibrary, TakesTheControlLibraryOnlyFromTheSystemDirectory) {
    testsupport::SimPanelFile panel;
    const fs::path folder = testsupport::MakeScratchFolder("gpuaux-planted");
    const fs::path copy = folder / BuiltAuxLibrary().filename();
    fs::copy_file(BuiltAuxLibrary(), copy);
    // A loadable library without the control library's entry points: taking it would make the
    // opening fail.
    const fs::path planted = folder / testsupport::SimLibraryPath().filename();
    fs::copy_file(BuiltAuxLibrary(), planted);
    const fs::path previousFolder = fs::current_path();
    const std::string previousPath = platform::GetEnv("PATH").value_or("");
    fs::current_path(folder);
    platform::SetEnv("PATH", folder.string() + ";" + previousPath);
    {
        LoadedAuxLibrary library(copy);
        ASSERT_NE(library.module, nullptr) << platform::LastModuleError();
        auto init = reinterpret_cast<PfnInit>(library.Symbol("GPU_InitCAPI"));
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init(), 0);
        EXPECT_TRUE(platform::IsModuleLoaded(testsupport::SimLibraryPath()));
        EXPECT_FALSE(platform::IsModuleLoaded(planted));
    }
    EXPECT_FALSE(platform::IsModuleLoaded(testsupport::SimLibraryPath()));
    platform::SetEnv("PATH", previousPath);
    fs::current_path(previousFolder);
    fs::remove_all(folder);
}

}  // namespace

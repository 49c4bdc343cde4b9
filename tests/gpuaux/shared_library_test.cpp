// The three functions as other programs see them: exported by name from the shared library.
#include <gtest/gtest.h>

#include "aux_library.h"
#include "sim_panel_file.h"

namespace {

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

}  // namespace

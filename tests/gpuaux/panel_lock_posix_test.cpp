// A lock that cannot be tried keeps the panel closed: the layer never runs unlocked.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "aux_layer_fixture.h"
#include "panel_lock_name.h"

namespace {

namespace fs = std::filesystem;

TEST_F(AuxLayerTest, ALinkPlantedAsThePanelsLockFileKeepsThePanelClosed) {
    testsupport::SimPanelFile& panel = UsePanel();
    const fs::path lockFile = fs::path("/run/lock/tcon") / (SimPanelLockName() + ".lock");
    const std::optional<fs::path> victim = testsupport::PlantLinkToVictim(panel.folder(), "x");
    ASSERT_TRUE(victim);
    // A lock file stays after its holder; one left for a flash file that had this one's inode
    // before is nobody's now.
    fs::remove(lockFile);
    fs::create_symlink(*victim, lockFile);

    EXPECT_EQ(GPU_InitCAPI(), kGpuPanelLockFailed);
    ExpectClosed();
    EXPECT_NE(std::string(gpuaux::PanelLockProblem()).find(lockFile.string()), std::string::npos)
        << gpuaux::PanelLockProblem();
    EXPECT_EQ(testsupport::ReadFileText(*victim), "keep me");
    fs::remove(lockFile);

    EXPECT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_STREQ(gpuaux::PanelLockProblem(), "");
}

}  // namespace

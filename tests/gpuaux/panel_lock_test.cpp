// The panel's lock as the layer takes it: before the library starts, for as long as it is open.
#include <cstdint>
#include <string>

#include "aux_layer_fixture.h"
#include "gpuaux/control_lib_api.h"
#include "panel_lock_name.h"
#include "platform/exclusive_lock.h"

namespace {

using platform::LockState;
using platform::MachineLock;

TEST_F(AuxLayerTest, APanelThatAnotherProgramHoldsIsNeitherStartedNorTouched) {
    testsupport::SimPanelFile& panel = UsePanel();
    const std::string name = SimPanelLockName();
    ASSERT_FALSE(name.empty());
    // The count is the process's, and earlier tests in the same process add to it.
    const std::uint64_t before = gpuaux::Snapshot().transactionsMade;
    {
        // What another program's layer holds while it runs.
        const MachineLock other = MachineLock::TryTake(name);
        ASSERT_EQ(other.State(), LockState::kHeld) << other.Error();

        EXPECT_EQ(GPU_InitCAPI(), kGpuPanelInUse);
        ExpectClosed();
        EXPECT_STREQ(gpuaux::PanelLockProblem(), "");
        EXPECT_EQ(CGPLib::InitCAPI(), CGPLib::kPanelNotFree);
        ExpectClosed();
        std::uint8_t byte = 0;
        EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuAuxFailed);
        EXPECT_EQ(gpuaux::Snapshot().transactionsMade, before);
        EXPECT_TRUE(panel.TraceLines().empty());
    }

    // Free again: the layer holds the lock from its opening, a second opening included, to its
    // close.
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(MachineLock::TryTake(name).State(), LockState::kBusy);
    GPU_DeInitCAPI();
    EXPECT_EQ(MachineLock::TryTake(name).State(), LockState::kHeld);
}

TEST_F(AuxLayerTest, AnOpeningOnAnotherPanelLetsGoOfTheFirst) {
    UsePanel();
    const std::string first = SimPanelLockName();
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    UsePanel();
    const std::string second = SimPanelLockName();
    ASSERT_NE(first, second);
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(MachineLock::TryTake(first).State(), LockState::kHeld);
    EXPECT_EQ(MachineLock::TryTake(second).State(), LockState::kBusy);
}

}  // namespace

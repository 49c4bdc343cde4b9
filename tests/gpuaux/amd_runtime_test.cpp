// The layer through AMD's display library, in this process: what an opening keeps of the panel
// and of the library's failures, and that the firmware-update mode is held exactly while open.
#include <algorithm>

#include "aux_layer_fixture.h"
#include "notebook_layouts.h"
#include "panel_lock_name.h"
#include "platform/exclusive_lock.h"

namespace {

// Its own suite: it makes transactions, and some suites count this process's from their start.
class AmdRuntimeTest : public AuxLayerTest {};

nlohmann::json AmdNotebook(const char* displays, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json amd = {{"adapters", nlohmann::json::parse(displays)}};
    amd.update(extra);
    return {{"adapters", nlohmann::json::array()}, {"amd", amd}};
}

TEST_F(AmdRuntimeTest, ThroughAmdsLibraryThePanelIsTheConnectedMappedEdpDisplay) {
    auto& panel = UsePanel(AmdNotebook(R"([["external-dp"], ["unmapped-panel", "panel"]])"));
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    const gpuaux::LayerReport& report = gpuaux::Report();
    EXPECT_TRUE(report.panelFound);
    ASSERT_NE(report.runtime, nullptr);
    EXPECT_STREQ(report.runtime->key, "amd-display-library");
    // The second GPU's displays name its first adapter index, 3; each is seen once.
    EXPECT_EQ(report.panelAdapter, 3u);
    EXPECT_EQ(report.panelOutput, 1u);
    EXPECT_EQ(report.outputsSeen, 3u);
    EXPECT_EQ(report.psr, gpuaux::LowPowerState::kSwitchedOff);
    EXPECT_EQ(report.runtimeCall, nullptr);

    std::uint8_t revision = 0;
    ASSERT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), kGpuOk);
    EXPECT_EQ(revision, 0x14);
    EXPECT_EQ(panel.TraceLines(), (std::vector<std::string>{
                                      "firmware-update mode: paused, display 3:1",
                                      "R 00000 1 14 ok",
                                  }));
    GPU_DeInitCAPI();
    EXPECT_EQ(panel.TraceLines().back(), "firmware-update mode: resumed, display 3:1");
    ExpectClosed();
}

TEST_F(AmdRuntimeTest, ALinkThatRefusesIsAFailureWithAdlsResultAndTheAuxStatus) {
    // Short reads are continued, as through Intel's runtime; the call after them fails.
    auto notebook = AmdNotebook(R"([["panel"]])");
    notebook["aux_read_limit"] = 5;
    notebook["fail_aux_at"] = 4;
    auto& panel = UsePanel(notebook);
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    std::uint8_t bytes[16] = {};
    const std::uint64_t before = gpuaux::Snapshot().transactionsMade;
    ASSERT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 15, bytes), kGpuOk);
    EXPECT_EQ(gpuaux::Snapshot().transactionsMade - before, 3u);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, bytes), kGpuAuxFailed);
    const gpuaux::LayerReport& report = gpuaux::Report();
    ASSERT_NE(report.failedRuntime, nullptr);
    EXPECT_STREQ(report.failedRuntime->key, "amd-display-library");
    EXPECT_STREQ(report.runtimeCall, "ADL2_Display_NativeAUXChannel_Access");
    EXPECT_EQ(report.runtimeResult, 0u);  // ADL_OK: the library did its part
    EXPECT_EQ(report.auxStatus, 3);       // ..._FAILED_TIMEOUT
    const auto trace = panel.TraceLines();
    EXPECT_EQ(trace[trace.size() - 1], "R 00000 1 fail");
}

TEST_F(AmdRuntimeTest, APanelFromEachRuntimeIsNoPanelAndNothingIsSent) {
    auto notebook = AmdNotebook(R"([["panel"]])");
    notebook["adapters"] = nlohmann::json::parse(R"([["panel"]])");
    auto& panel = UsePanel(notebook);
    EXPECT_EQ(GPU_InitCAPI(), kGpuNoOutput);
    EXPECT_FALSE(gpuaux::Report().panelFound);
    EXPECT_EQ(gpuaux::Report().outputsSeen, 2u);
    std::uint8_t byte = 0;
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuAuxFailed);
    EXPECT_EQ(panel.TraceLines(), std::vector<std::string>{});
    ExpectClosed();
}

// One panel, one lock, whichever runtime reaches it: a second program through AMD's library waits
// for the first as it would through Intel's, and sends nothing.
TEST_F(AmdRuntimeTest, APanelHeldByAnotherProgramIsNotTouchedThroughAmdsLibrary) {
    auto& panel = UsePanel(AmdNotebook(R"([["panel"]])"));
    const std::string name = SimPanelLockName();
    ASSERT_FALSE(name.empty());
    {
        const auto other = platform::MachineLock::TryTake(name);
        ASSERT_EQ(other.State(), platform::LockState::kHeld) << other.Error();
        EXPECT_EQ(GPU_InitCAPI(), kGpuPanelInUse);
        ExpectClosed();
        EXPECT_EQ(panel.TraceLines(), std::vector<std::string>{});
    }
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(platform::MachineLock::TryTake(name).State(), platform::LockState::kBusy);
}

}  // namespace

namespace {

// The layer's filters meet what AMD's library lists besides the panel: an HDMI monitor, a port
// with nothing connected, and a panel whose record names its GPU's second adapter index. The
// panel is taken where its record says, each display is seen once, and nothing reaches another.
TEST_F(AmdRuntimeTest, OnlyTheConnectedMappedEdpDisplayIsTakenWhereverItIsListed) {
    struct Case {
        const char* name;
        const char* displays;
        bool found;
        std::uint32_t adapter, display;
        std::size_t seen;
    };
    const Case cases[] = {
        {"HDMI first, then an empty port and the panel", R"([["hdmi", "empty-dp", "panel"]])", true,
         0, 2, 3},
        {"the panel under its GPU's second index",
         R"([["hdmi"], ["empty-dp", "panel-second-index"]])", true, 4, 1, 3},
        {"an HDMI monitor and an empty port alone", R"([["hdmi", "empty-dp"]])", false, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& panel = UsePanel(AmdNotebook(c.displays));
        ASSERT_EQ(GPU_InitCAPI(), c.found ? kGpuOk : kGpuNoOutput);
        const gpuaux::LayerReport& report = gpuaux::Report();
        EXPECT_EQ(report.outputsSeen, c.seen);
        if (c.found) {
            EXPECT_EQ(report.panelAdapter, c.adapter);
            EXPECT_EQ(report.panelOutput, c.display);
            std::uint8_t revision = 0;
            EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), kGpuOk);
        }
        for (std::size_t i = 0; i < report.outputsSeen; ++i) {
            const gpuaux::OutputSeen& seen = report.seen[i];
            const bool edp = seen.connector == gpuaux::ConnectorKind::kEmbeddedDisplayPort;
            EXPECT_EQ(seen.internal, edp);
        }
        EXPECT_EQ(testsupport::CallsElsewhere(panel.TraceLines()), std::vector<std::string>{});
        GPU_DeInitCAPI();
    }
}

}  // namespace

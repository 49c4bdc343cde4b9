// Which output the layer takes for the panel on a notebook's adapters, and what it leaves of the
// runtime's Panel Self Refresh setting.
#include <cstdint>
#include <ostream>
#include <string>

#include "aux_layer_fixture.h"
#include "gpuaux/ctl_result.h"

namespace {

using Json = nlohmann::json;

// Builds the "adapters" value one array at a time: Adapters({{"hdmi"}, {"panel"}}) gives
// [["hdmi"],["panel"]]. The outer position is the adapter index and the inner one the output
// index. Handing the braces straight to Json would not do, because it reads a list of string pairs
// such as {{"external-dp", "panel"}} as an object.
Json Adapters(std::initializer_list<std::initializer_list<const char*>> adapters) {
    Json list = Json::array();
    for (const auto& outputs : adapters) {
        Json one = Json::array();
        for (const char* output : outputs) {
            one.push_back(output);
        }
        list.push_back(one);
    }
    return list;
}

// One notebook and the panel position expected on it. The adapter and output are compared only
// when found is true, so the zeros in the other rows mean nothing. The field adapters is plain
// Json because some rows give a number per adapter instead of a list of names.
struct Layout {
    const char* name;
    Json adapters;
    bool found;
    std::uint32_t adapter;
    std::uint32_t output;
    friend void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }
};

class PanelOutputTest : public AuxLayerTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(PanelOutputTest, TransactionsGoToThePanelAndNowhereElse) {
    const Layout& layout = GetParam();
    // A panel file that sets no revision reads back 0x14 in the AMD tests, so 0x12 shows that the
    // byte came from this file.
    auto& panel = UsePanel({{"adapters", layout.adapters}, {"dpcd_revision", 0x12}});
    std::uint8_t revision = 0;

    // Having no usable panel and having two both end here: the opening fails, the library is
    // unloaded again, and no transaction reaches any output.
    if (!layout.found) {
        EXPECT_EQ(GPU_InitCAPI(), kGpuNoOutput);
        ExpectClosed();
        EXPECT_FALSE(gpuaux::Report().panelFound);
        EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), kGpuAuxFailed);
        // The class form makes an opening attempt of its own, so the closed state is checked again
        // after it.
        EXPECT_EQ(CGPLib::InitCAPI(), CGPLib::kFailed);
        ExpectClosed();
        EXPECT_TRUE(panel.TraceLines().empty());
        return;
    }
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    const gpuaux::LayerReport& report = gpuaux::Report();
    EXPECT_TRUE(report.panelFound);
    EXPECT_EQ(report.panelAdapter, layout.adapter);
    EXPECT_EQ(report.panelOutput, layout.output);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), kGpuOk);
    EXPECT_EQ(revision, 0x12);
    std::uint8_t byte = 0x5A;
    // A first argument of 1 writes and 0 reads, which gives the W and R lines in the trace below.
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00200, 1, &byte), kGpuOk);
    // A line without a position is a call that reached the panel.
    EXPECT_EQ(panel.TraceLines(), (std::vector<std::string>{"R 00000 1 12 ok", "W 00200 1 5A ok"}));
}

// The panel must be found when it is not the first output or not on the first adapter. Two panels
// are refused, on one adapter or across two, rather than one being picked.
INSTANTIATE_TEST_SUITE_P(
    Notebooks, PanelOutputTest,
    ::testing::Values(Layout{"MonitorFirst", Adapters({{"external-dp", "panel"}}), true, 0, 1},
                      Layout{"DiscreteGpuFirst", Adapters({{"hdmi"}, {"panel"}}), true, 1, 0},
                      Layout{"EmptyPortFirst", Adapters({{"detached-dp", "panel"}}), true, 0, 1},
                      Layout{"Counts", Json::array({2, 3}), true, 0, 0},
                      Layout{"PanelInactive", Adapters({{"panel-inactive"}}), false, 0, 0},
                      Layout{"MonitorOnly", Adapters({{"external-dp"}}), false, 0, 0},
                      Layout{"TwoPanels", Adapters({{"panel", "panel"}}), false, 0, 0},
                      Layout{"PanelsOnTwoAdapters", Adapters({{"panel"}, {"panel"}}), false, 0, 0},
                      Layout{"NoOutputs", Json::array({0, 0}), false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed opening must still leave its list of outputs in the report, including the inactive
// panel it turned down.
TEST_F(AuxLayerTest, WhatTheOpeningSawIsKeptForAPerson) {
    UsePanel({{"adapters", Adapters({{"external-dp", "panel-inactive"}, {"hdmi"}})}});
    ASSERT_EQ(GPU_InitCAPI(), kGpuNoOutput);
    const gpuaux::LayerReport& report = gpuaux::Report();
    ASSERT_EQ(report.outputsSeen, 3u);
    using gpuaux::ConnectorKind;
    // The panel and the monitor share a connector kind here, so the connector alone cannot tell
    // them apart. The null at the end of each row is not compared; the loop checks the runtime by
    // its key.
    const gpuaux::OutputSeen expected[] = {
        {0, 0, true, ConnectorKind::kDisplayPort, true, true, false, nullptr},
        {0, 1, true, ConnectorKind::kDisplayPort, true, false, true, nullptr},
        {1, 0, true, ConnectorKind::kHdmi, true, true, false, nullptr},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const gpuaux::OutputSeen& seen = report.seen[i];
        EXPECT_EQ(seen.adapter, expected[i].adapter);
        EXPECT_EQ(seen.output, expected[i].output);
        EXPECT_TRUE(seen.propertiesRead);
        EXPECT_EQ(seen.connector, expected[i].connector);
        EXPECT_STREQ(seen.runtime->key, "intel-control-library");
        EXPECT_EQ(seen.attached, expected[i].attached);
        EXPECT_EQ(seen.active, expected[i].active);
        EXPECT_EQ(seen.internal, expected[i].internal);
    }
}

TEST_F(AuxLayerTest, TheRuntimesLastFailureIsKeptWithItsEntryPoint) {
    // Only the second transaction fails: the first read succeeds, the second times out and the
    // third succeeds. Without administrator rights the write after them is refused.
    UsePanel({{"fail_aux_at", 2}, {"fail_aux_count", 1}, {"administrator", false}});
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(gpuaux::Report().runtimeResult, 0u);
    std::uint8_t byte = 0;
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuOk);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuAuxFailed);
    EXPECT_EQ(gpuaux::Report().runtimeResult, gpuaux::kCtlAuxTimeout);
    EXPECT_STREQ(gpuaux::Report().runtimeCall, "ctlAUXAccess");
    EXPECT_STREQ(gpuaux::CtlResultName(gpuaux::Report().runtimeResult),
                 "CTL_RESULT_ERROR_AUX_TIMEOUT");
    // A later success leaves the last failure in place; a write without rights replaces it.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuOk);
    EXPECT_EQ(gpuaux::Report().runtimeResult, gpuaux::kCtlAuxTimeout);
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00200, 1, &byte), kGpuAuxFailed);
    EXPECT_EQ(gpuaux::Report().runtimeResult, gpuaux::kCtlInsufficientPermissions);

    GPU_DeInitCAPI();
    // The caller gets the same kGpuNoOutput as for a notebook without a panel; only the entry
    // point kept in the report shows that the listing itself failed.
    UsePanel({{"fail_init", "outputs"}});
    EXPECT_EQ(GPU_InitCAPI(), kGpuNoOutput);
    EXPECT_STREQ(gpuaux::Report().runtimeCall, "ctlEnumerateDisplayOutputs");
}

// Reads the setting from the panel file, where the simulated library keeps it, and not from the
// layer's own report. A file without the key counts as off.
bool PsrInPanelFile(const testsupport::SimPanelFile& panel) {
    return Json::parse(testsupport::ReadFileText(panel.path())).value("psr", false);
}

TEST_F(AuxLayerTest, PanelSelfRefreshIsOffWhileOpenAndBackOnAfterEveryClose) {
    auto& panel = UsePanel({{"psr", true}, {"adapters", Adapters({{"external-dp", "panel"}})}});
    std::uint8_t byte = 0;

    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(gpuaux::Report().psr, gpuaux::LowPowerState::kSwitchedOff);
    EXPECT_FALSE(PsrInPanelFile(panel));
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuOk);
    // A second opening puts it back before it starts the runtime again, and then finds it on.
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    // Had the setting not been put back first, this opening would have found it off, reported kOff
    // and left it off at the close.
    EXPECT_EQ(gpuaux::Report().psr, gpuaux::LowPowerState::kSwitchedOff);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuOk);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    EXPECT_TRUE(PsrInPanelFile(panel));

    // The class form's close, from its destructor, does the same.
    {
        CGPLib chip;
        ASSERT_EQ(CGPLib::InitCAPI(), CGPLib::kOk);
        // InitCAPI is called without an object and so cannot mark chip as open; the test does that
        // before the destructor runs.
        chip.m_bOpen = 1;
        EXPECT_FALSE(PsrInPanelFile(panel));
    }
    EXPECT_TRUE(PsrInPanelFile(panel));
    // Putting the setting back must not itself leave a runtime failure in the report.
    EXPECT_EQ(gpuaux::Report().runtimeResult, 0u);
}

// kOff, unlike kSwitchedOff, means that the layer changed nothing, so the close has nothing to put
// back and must not turn self refresh on.
TEST_F(AuxLayerTest, PanelSelfRefreshAlreadyOffIsLeftOff) {
    auto& panel = UsePanel({{"psr", false}});
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(gpuaux::Report().psr, gpuaux::LowPowerState::kOff);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    EXPECT_FALSE(PsrInPanelFile(panel));
}

}  // namespace

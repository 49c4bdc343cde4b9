// The panel's EDID through the layer, each runtime its own way: Intel's over I2C over AUX from the
// EEPROM at 0x50, AMD's through its EDID call. Both give the panel's blocks and nothing else, and
// none once the layer is closed or when what came back is not an EDID.
#include <ostream>
#include <string>

#include "aux_layer_fixture.h"
#include "notebook_layouts.h"
#include "test_edid.h"

namespace {

using Json = nlohmann::json;
using test_support::HexDigits;
using test_support::TestEdid;

struct Runtime {
    const char* name;
    Json notebook;
    const char* key;
    friend void PrintTo(const Runtime& r, std::ostream* os) { *os << r.name; }
};

class PanelEdidTest : public AuxLayerTest, public ::testing::WithParamInterface<Runtime> {
  protected:
    Json Notebook(Json extra) const {
        Json notebook = GetParam().notebook;
        notebook.update(extra);
        return notebook;
    }
};

TEST_P(PanelEdidTest, IsThePanelsBlocksWhileOpenAndNoneOnceClosed) {
    for (const std::uint8_t blocks : {1, 2}) {
        SCOPED_TRACE(blocks);
        const auto edid = TestEdid(blocks);
        // Self refresh on, which Intel's runtime keeps the link down for: the layer's pause is
        // what lets the EEPROM answer.
        UsePanel(Notebook({{"edid", HexDigits(edid)}, {"psr", true}}));
        EXPECT_EQ(gpuaux::PanelEdid(), std::nullopt);
        ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
        ASSERT_STREQ(gpuaux::Report().runtime->key, GetParam().key);
        EXPECT_EQ(gpuaux::PanelEdid(), edid);
        // Read again, it is the same: the EEPROM's word address starts over each time.
        EXPECT_EQ(gpuaux::PanelEdid(), edid);
        GPU_DeInitCAPI();
        EXPECT_EQ(gpuaux::PanelEdid(), std::nullopt);
    }
}

TEST_P(PanelEdidTest, WhatFailsItsSumIsNoEdid) {
    UsePanel(Notebook({{"edid", HexDigits(TestEdid(2, true))}}));
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    EXPECT_EQ(gpuaux::PanelEdid(), std::nullopt);
}

TEST_P(PanelEdidTest, TheDefaultPanelHasAnEdidOfItsOwn) {
    UsePanel(Notebook(Json::object()));
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    const auto edid = gpuaux::PanelEdid();
    ASSERT_TRUE(edid.has_value());
    EXPECT_EQ(edid->size(), 128u);
    // "SIM", five bits a letter.
    EXPECT_EQ((*edid)[8], 0x4D);
    EXPECT_EQ((*edid)[9], 0x2D);
}

INSTANTIATE_TEST_SUITE_P(
    Runtimes, PanelEdidTest,
    ::testing::Values(Runtime{"Intel", Json::object(), "intel-control-library"},
                      Runtime{"Amd",
                              Json{{"adapters", Json::array()},
                                   {"amd",
                                    {{"adapters", Json::parse(R"([["external-dp", "panel"]])")}}}},
                              "amd-display-library"}),
    [](const auto& info) { return std::string(info.param.name); });

// The EDID is read of the panel's output alone: the monitor port beside it is never addressed.
TEST_F(AuxLayerTest, OnlyThePanelIsAskedForItsEdid) {
    auto& panel = UsePanel({{"adapters", Json::parse(R"([["external-dp", "panel"]])")}});
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    ASSERT_TRUE(gpuaux::PanelEdid().has_value());
    EXPECT_EQ(testsupport::CallsElsewhere(panel.TraceLines()), std::vector<std::string>{});
}

}  // namespace

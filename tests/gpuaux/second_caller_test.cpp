// The AUX layer beside another user of the graphics runtime in the same process, as when a
// program of someone else's loads our shared library next to its own use of the runtime: the one
// that opens second joins the runtime as the first left it, and whichever closes first, the other
// goes on with everything both wrote.
#include <gtest/gtest.h>

#include "aux_layer_fixture.h"
#include "gpuaux/ctl_result.h"
#include "platform/process.h"
#include "runtime_caller.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint8_t> LayerRead(std::uint32_t address, std::uint8_t length) {
    std::vector<std::uint8_t> bytes(length, 0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, address, length, bytes.data()), 0);
    return bytes;
}

int LayerWrite(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    return GPU_NativeAuxCAPI(1, address, static_cast<std::uint8_t>(bytes.size()), bytes.data());
}

TEST_F(AuxLayerTest, AnotherCallerJoinsTheLayersRuntimeAndLeavesItWorking) {
    // Panel Self Refresh on: the caller's transactions go through only because the layer's
    // switching it off holds for the whole runtime.
    UsePanel({{"psr", true}});
    ASSERT_EQ(GPU_InitCAPI(), 0);
    ASSERT_EQ(LayerWrite(0x00200, {0x5A}), 0);

    RuntimeCaller other;
    ASSERT_EQ(other.Open(), "");
    EXPECT_EQ(other.Read(0x00200, 1), (Bytes{0x5A}));
    EXPECT_EQ(other.Write(0x00201, {0x6B}), kCtlResultSuccess);
    EXPECT_EQ(other.Close(), "CTL_RESULT_SUCCESS_STILL_OPEN_BY_ANOTHER_CALLER");

    EXPECT_EQ(LayerRead(0x00200, 2), (Bytes{0x5A, 0x6B}));
    EXPECT_EQ(LayerWrite(0x00202, {0x7C}), 0);
    EXPECT_EQ(LayerRead(0x00200, 3), (Bytes{0x5A, 0x6B, 0x7C}));
}

TEST_F(AuxLayerTest, TheLayerJoinsAnotherCallersRuntimeAndLeavesItWorking) {
    UsePanel();
    RuntimeCaller other;
    ASSERT_EQ(other.Open(), "");
    ASSERT_EQ(other.Write(0x00200, {0x11}), kCtlResultSuccess);

    ASSERT_EQ(GPU_InitCAPI(), 0);
    EXPECT_EQ(LayerRead(0x00200, 1), (Bytes{0x11}));
    ASSERT_EQ(LayerWrite(0x00201, {0x22}), 0);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    // The layer let go of its own loading only; the runtime stays for the caller still open.
    EXPECT_TRUE(SimLibraryLoaded());

    EXPECT_EQ(other.Read(0x00200, 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(other.Write(0x00202, {0x33}), kCtlResultSuccess);
    EXPECT_EQ(other.Read(0x00200, 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(other.Close(), "CTL_RESULT_SUCCESS");
}

// In another process each caller has a runtime of its own; what reaches the panel's files is
// what they share. The layer's switching Panel Self Refresh off is what lets the other process's
// transactions through, and the other process's close leaves the layer working.
TEST_F(AuxLayerTest, AnotherProcessUsesTheRuntimeWhileTheLayerHoldsIt) {
    auto& panel = UsePanel({{"psr", true}});
    ASSERT_EQ(GPU_InitCAPI(), 0);
    ASSERT_EQ(LayerWrite(0x00200, {0x5A}), 0);

    static const int anchor = 0;
    const auto output = panel.folder() / "runtime-caller.txt";
    EXPECT_EQ(platform::RunProcess(platform::ModuleDirectory(&anchor) / RUNTIME_CALLER_NAME, {},
                                   output, output),
              0)
        << testsupport::ReadFileText(output);
    std::string lines = testsupport::ReadFileText(output);
    std::erase(lines, '\r');
    EXPECT_EQ(lines, "open ok\nwrite CTL_RESULT_SUCCESS\nread kept\nclose CTL_RESULT_SUCCESS\n");

    EXPECT_EQ(LayerRead(0x00200, 1), (Bytes{0x5A}));
    EXPECT_EQ(LayerWrite(0x00201, {0x6B}), 0);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    EXPECT_EQ(testsupport::ReadFileText(panel.path()).find("\"psr\": false"), std::string::npos);
}

}  // namespace

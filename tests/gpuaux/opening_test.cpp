/*
 * Drives the layer's opening through its failures, its running out of memory, its repetition and
 * its closing. The simulated panel's settings or a replaced list allocator choose where an opening
 * stops, and the tests then check the result code, what stays loaded and whether a transaction can
 * still reach the panel. The fixture closes the layer and restores the allocator after each test,
 * so a test may end with the layer open.
 */
#include <cstdint>
#include <ostream>

#include "aux_layer_fixture.h"

namespace {

struct OpeningFailure {
    const char* name;
    nlohmann::json panel;
    std::int32_t freeFunctionResult;
    std::int32_t classResult;
    friend void PrintTo(const OpeningFailure& c, std::ostream* os) { *os << c.name; }
};

class OpeningFailureTest : public AuxLayerTest,
                           public ::testing::WithParamInterface<OpeningFailure> {};

// Both forms are tried on the same panel file. The free function goes first and must leave the
// layer closed, so that the class form starts from nothing.
TEST_P(OpeningFailureTest, FailsWithItsCodeAndLeavesTheLayerClosed) {
    const OpeningFailure& c = GetParam();
    auto& panel = UsePanel(c.panel);

    EXPECT_EQ(GPU_InitCAPI(), c.freeFunctionResult);
    ExpectClosed();
    // A value the failed read must leave alone, so a buffer written despite the error shows.
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 6);
    EXPECT_EQ(byte, 0xEE);
    EXPECT_TRUE(panel.TraceLines().empty());

    EXPECT_EQ(CGPLib::InitCAPI(), c.classResult);
    ExpectClosed();
}

// The free function tells the stages apart: 3 up to finding an adapter, 4 from listing its outputs
// on. The class form answers -1 for both.
INSTANTIATE_TEST_SUITE_P(
    Layer, OpeningFailureTest,
    ::testing::Values(OpeningFailure{"init", {{"fail_init", "init"}}, 3, -1},
                      OpeningFailure{"devices", {{"fail_init", "devices"}}, 3, -1},
                      OpeningFailure{"devices_list", {{"fail_init", "devices_list"}}, 3, -1},
                      OpeningFailure{"no_adapter", {{"adapters", nlohmann::json::array()}}, 3, -1},
                      OpeningFailure{"outputs", {{"fail_init", "outputs"}}, 4, -1},
                      OpeningFailure{"outputs_list", {{"fail_init", "outputs_list"}}, 4, -1},
                      OpeningFailure{
                          "no_output", {{"adapters", nlohmann::json::array({0})}}, 4, -1}),
    [](const auto& info) { return std::string(info.param.name); });

void* NoMemory(std::size_t, std::size_t) {
    return nullptr;
}

// Unlike the failures above, this one leaves the library loaded with no lists, so the caller still
// has to close.
TEST_F(AuxLayerTest, DeviceListWithoutMemoryKeepsTheLibraryStartedUntilClosed) {
    auto& panel = UsePanel();
    gpuaux::SetHandleListAllocatorForTesting(&NoMemory);

    EXPECT_EQ(GPU_InitCAPI(), 2);
    const auto state = gpuaux::Snapshot();
    EXPECT_TRUE(state.libraryLoaded);
    EXPECT_FALSE(state.hasDeviceList);
    EXPECT_FALSE(state.hasOutputList);
    std::uint8_t byte = 0;
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 6);
    EXPECT_TRUE(panel.TraceLines().empty());

    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    ExpectClosed();

    // The class form has a code of its own for this case, not the general -1, and it too leaves
    // the library loaded.
    EXPECT_EQ(CGPLib::InitCAPI(), 0x4000000C);
    EXPECT_TRUE(gpuaux::Snapshot().libraryLoaded);
}

// Each opening asks for two lists, and the counter lives on between openings: calls 1 and 3 get
// memory, calls 2 and 4 get none. An opening that made another number of calls would shift the
// pattern.
void* MemoryForTheFirstListOnly(std::size_t count, std::size_t size) {
    static int calls = 0;
    return ++calls % 2 == 1 ? std::calloc(count, size) : nullptr;
}

TEST_F(AuxLayerTest, OutputListWithoutMemoryClosesTheLayer) {
    UsePanel();
    gpuaux::SetHandleListAllocatorForTesting(&MemoryForTheFirstListOnly);

    EXPECT_EQ(GPU_InitCAPI(), 2);
    ExpectClosed();
    EXPECT_EQ(CGPLib::InitCAPI(), -1);
    ExpectClosed();
}

TEST_F(AuxLayerTest, OpensOnTheFirstOutputOfTheFirstAdapter) {
    auto& panel = UsePanel({{"adapters", {2, 3}}, {"dpcd_revision", 0x12}});

    ASSERT_EQ(GPU_InitCAPI(), 0);
    const auto state = gpuaux::Snapshot();
    EXPECT_TRUE(state.libraryLoaded && state.hasDeviceList && state.hasOutputList);
    std::uint8_t revision = 0;
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), 0);
    EXPECT_EQ(revision, 0x12);
    EXPECT_EQ(panel.TraceLines(), std::vector<std::string>{"R 00000 1 12 ok"});
}

TEST_F(AuxLayerTest, SecondOpeningRestartsTheLibraryWithoutLoadingItAgain) {
    // The panel fails its second transaction after each power-on, so a restart shows.
    UsePanel({{"fail_aux_at", 2}, {"fail_aux_count", 1}});
    std::uint8_t byte = 0;

    ASSERT_EQ(GPU_InitCAPI(), 0);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 0);
    ASSERT_EQ(GPU_InitCAPI(), 0);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 0);
    // The count began again at the second opening, so this is transaction 2 and fails; without the
    // restart the call before it would have failed. With a fail count of 1, the next one succeeds.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 6);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 0);

    // One close undoes the one load.
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    ExpectClosed();
}

TEST_F(AuxLayerTest, ClosingIsHarmlessInAnyState) {
    UsePanel();
    std::uint8_t byte = 0;

    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    ASSERT_EQ(GPU_InitCAPI(), 0);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    EXPECT_EQ(GPU_DeInitCAPI(), 0);
    ExpectClosed();
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 6);

    ASSERT_EQ(GPU_InitCAPI(), 0);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), 0);
}

}  // namespace

/*
 * Checks GPU_NativeAuxCAPI one call at a time against a simulated panel: the code it returns, what
 * it does to the caller's buffer, and which transactions reach the panel's trace. The fixture
 * powers a panel and opens the layer before each test; a test that needs other panel settings
 * closes the layer, names a new panel and opens again. Buffers are prefilled with 0xEE so that a
 * byte the layer should not have touched shows up.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "aux_layer_fixture.h"

namespace {

using Buffer = std::array<std::uint8_t, 20>;

Buffer Filled(std::uint8_t value) {
    Buffer bytes;
    bytes.fill(value);
    return bytes;
}

class TransactionTest : public AuxLayerTest {
  protected:
    // The panel is chosen before the layer opens, and the tests that change panels keep that
    // order.
    void SetUp() override {
        panel = &UsePanel({{"dpcd_revision", 0x14}});
        ASSERT_EQ(GPU_InitCAPI(), 0);
    }
    // Points at the panel whose trace a test reads, so a test that switches panels must set it
    // again before calling TraceLines.
    testsupport::SimPanelFile* panel = nullptr;
};

// Closing undoes the opening in SetUp. Read and write then both answer 6, and the empty trace
// shows that neither got as far as the panel.
TEST_F(TransactionTest, NothingHappensBeforeAnyOpening) {
    GPU_DeInitCAPI();
    auto buffer = Filled(0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, buffer.data()), 6);
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00100, 1, buffer.data()), 6);
    EXPECT_EQ(buffer, Filled(0xEE));
    EXPECT_TRUE(panel->TraceLines().empty());
}

TEST_F(TransactionTest, LengthsUpToSixteenMoveOneTransactionEach) {
    auto buffer = Filled(0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 16, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0x14);
    // Index 16 is the first byte past the request, so it must still hold the fill.
    EXPECT_EQ(buffer[16], 0xEE);

    // The runtime refuses a transaction of no bytes: a zero length is done without one, and
    // copies nothing either way.
    buffer = Filled(0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 0, buffer.data()), 0);
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00000, 0, buffer.data()), 0);
    EXPECT_EQ(buffer, Filled(0xEE));

    // One byte too many: refused before the library sees it.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 17, buffer.data()), 5);
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00000, 255, buffer.data()), 5);
    EXPECT_EQ(buffer, Filled(0xEE));

    // Of the five calls only the 16-byte read may leave a line. The prefix stops after the first
    // data byte, the revision 0x14, because the other fifteen are not this test's concern.
    const auto trace = panel->TraceLines();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].substr(0, 14), "R 00000 16 14 ");
}

TEST_F(TransactionTest, WriteSendsTheBytesAndLeavesTheBufferAlone) {
    Buffer written{};
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    const Buffer before = written;
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x00200, 3, written.data()), 0);
    EXPECT_EQ(written, before);

    auto readBack = Filled(0);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00200, 3, readBack.data()), 0);
    EXPECT_EQ(readBack[0], 0xA0);
    EXPECT_EQ(readBack[2], 0xA2);
    EXPECT_EQ(panel->TraceLines().front(), "W 00200 3 A0 A1 A2 ok");
}

TEST_F(TransactionTest, FailedTransactionIsReportedAndTheLayerStaysOpen) {
    GPU_DeInitCAPI();
    UsePanel({{"fail_aux_at", 1}, {"fail_aux_count", 1}});
    ASSERT_EQ(GPU_InitCAPI(), 0);

    auto buffer = Filled(0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 4, buffer.data()), 6);
    EXPECT_EQ(buffer, Filled(0xEE));
    // Succeeds without another GPU_InitCAPI, which shows that the failure did not close the layer.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 4, buffer.data()), 0);
}

// A short answer is completed from where it stopped, so the caller never takes stale bytes for
// what the panel holds; an answer with no bytes is a failed read, not a read of zeros or of idle.
TEST_F(TransactionTest, ShortReadsAreCompletedAndAnEmptyAnswerFails) {
    GPU_DeInitCAPI();
    panel = &UsePanel({{"dpcd_revision", 0x14}, {"aux_read_limit", 3}});
    ASSERT_EQ(GPU_InitCAPI(), 0);
    auto buffer = Filled(0xEE);
    ASSERT_EQ(GPU_NativeAuxCAPI(1, 0x00200, 8,
                                std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}.data()),
              0);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00200, 8, buffer.data()), 0);
    // Nine bytes are compared for a read of eight, so an overrun by one would show.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 9),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xEE}));
    const auto trace = panel->TraceLines();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[1], "R 00200 3 01 02 03 ok");
    EXPECT_EQ(trace[2], "R 00203 3 04 05 06 ok");
    EXPECT_EQ(trace[3], "R 00206 2 07 08 ok");

    GPU_DeInitCAPI();
    panel = &UsePanel({{"dpcd_revision", 0x14}, {"aux_read_limit", 0}});
    ASSERT_EQ(GPU_InitCAPI(), 0);
    buffer = Filled(0xEE);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, buffer.data()), 6);
    EXPECT_EQ(buffer, Filled(0xEE));
}

// Operations other than 0 (read) and 1 (write), and a null buffer with a nonzero length, answer 6
// and leave no trace.
TEST_F(TransactionTest, ArgumentsThatDescribeNoTransactionAreRefused) {
    std::uint8_t byte = 0xEE;
    EXPECT_EQ(GPU_NativeAuxCAPI(2, 0x00000, 1, &byte), 6);
    EXPECT_EQ(GPU_NativeAuxCAPI(-1, 0x00000, 1, &byte), 6);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, nullptr), 6);
    EXPECT_EQ(byte, 0xEE);
    EXPECT_TRUE(panel->TraceLines().empty());
}

}  // namespace

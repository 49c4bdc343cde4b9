/*
 * Checks the class form of the AUX calls, which works on the same process-wide layer as the free
 * functions. Opening is static and belongs to no object, so a test sets m_bOpen by hand to make an
 * object the one whose close or destructor ends the layer.
 */
#include <cstdint>

#include "aux_layer_fixture.h"

namespace {

TEST_F(AuxLayerTest, ClassFormSharesTheLayerAndClosesOnlyWhatItOpened) {
    UsePanel({{"dpcd_revision", 0x14}});
    std::uint8_t revision = 0;
    {
        CGPLib bystander;  // never opened the layer: its close must not end it
        CGPLib owner;
        ASSERT_EQ(CGPLib::InitCAPI(), 0);
        owner.m_bOpen = 1;

        EXPECT_EQ(owner.NativeAuxCAPI(0, 0x00000, 1, &revision), 0);
        EXPECT_EQ(revision, 0x14);
        bystander.DeInitCAPI();
        EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &revision), 0);

        owner.DeInitCAPI();
        EXPECT_EQ(owner.m_bOpen, 0u);
        ExpectClosed();
        // The class form reports a closed layer as -1, where the free function has its own code.
        EXPECT_EQ(owner.NativeAuxCAPI(0, 0x00000, 1, &revision), -1);

        ASSERT_EQ(CGPLib::InitCAPI(), 0);
        owner.m_bOpen = 1;
    }
    // The owner's destructor closed the layer again.
    ExpectClosed();
}

TEST_F(AuxLayerTest, ClassFormRefusesLengthsOutsideZeroToSixteen) {
    auto& panel = UsePanel();
    ASSERT_EQ(CGPLib::InitCAPI(), 0);
    CGPLib chip;
    chip.m_bOpen = 1;
    // One byte more than the longest transfer, so length 17 would fit in memory and its refusal
    // comes from the length alone.
    std::uint8_t buffer[17] = {};

    EXPECT_EQ(chip.NativeAuxCAPI(0, 0x00000, 16, buffer), 0);
    EXPECT_EQ(chip.NativeAuxCAPI(0, 0x00000, 0, buffer), 0);
    for (const std::int32_t length : {17, -1, -16}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(chip.NativeAuxCAPI(0, 0x00000, length, buffer), -1);
    }
    // The zero length was done without a transaction.
    EXPECT_EQ(panel.TraceLines().size(), 1u);
}

}  // namespace

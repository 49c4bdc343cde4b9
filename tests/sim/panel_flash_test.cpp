// The flash as the mailbox reaches it: page program and sector erase as on a real SPI NOR part,
// block protection, rework mode as the gate, and stuck bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/sim/panel_fixture.h"
#include "tests/sim/param_names.h"

namespace tcon_sim::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;

// The counter is eight bits wide and wraps from 255 to 0, so byte i holds (first + i) modulo 256
// and long ramps repeat every 256 bytes.
std::vector<std::uint8_t> Ramp(std::uint32_t length, std::uint8_t first = 0) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

using FlashTest = PanelTest;

TEST_F(FlashTest, ReadCopiesUpToAWholeWindowOfFlash) {
    flash_ = Ramp(64 * 1024, 7);
    auto& tcon = ReworkTcon();
    // From 0x1234, 256 bytes run through 0x1333, so this unaligned read crosses the page boundary
    // at 0x1300 without wrapping, unlike a program.
    EXPECT_THAT(tcon.ReadFlash(0x1234, 256), ElementsAreArray(FlashNow(0x1234, 256)));
    EXPECT_THAT(tcon.ReadFlash(0xFFFE, 1), ElementsAreArray(FlashNow(0xFFFE, 1)));
}

TEST_F(FlashTest, ProgramOnlyClearsBits) {
    auto& tcon = ReworkTcon();
    tcon.Erase(0x3000);
    tcon.Program(0x3010, std::vector<std::uint8_t>{0xF0, 0x0F, 0xAA});
    tcon.Program(0x3010, std::vector<std::uint8_t>{0x3C, 0xFF, 0x55});
    // The second program is ANDed with the first: 0xF0 & 0x3C is 0x30, 0x0F & 0xFF stays 0x0F, and
    // 0xAA & 0x55 is 0x00. The read begins one byte early and ends one late, so the erased
    // neighbours must still be 0xFF.
    EXPECT_THAT(tcon.ReadFlash(0x300F, 5), ElementsAreArray({0xFF, 0x30, 0x0F, 0x00, 0xFF}));
}

TEST_F(FlashTest, ProgramWrapsInsideItsPage) {
    // Programming cannot set bits, so on the zero-filled default flash the ramp could not appear.
    flash_.assign(flash_.size(), 0xFF);
    auto& tcon = ReworkTcon();
    // Eight bytes fit from 0x21F8 to 0x21FF. The other eight, values 8 to 15, go back to 0x2100
    // instead of on to 0x2200.
    tcon.Program(0x21F8, Ramp(16));
    EXPECT_THAT(FlashNow(0x21F8, 8), ElementsAreArray(Ramp(8)));
    EXPECT_THAT(FlashNow(0x2100, 8), ElementsAreArray(Ramp(8, 8)));
    EXPECT_THAT(FlashNow(0x2200, 8), Each(0xFF));
}

TEST_F(FlashTest, EraseFillsExactlyTheSectorHoldingTheAddress) {
    auto& tcon = ReworkTcon();
    tcon.Erase(0x5ABC);
    EXPECT_THAT(FlashNow(0x5000, 4096), Each(0xFF));
    EXPECT_EQ(FlashNow(0x4FFF, 1)[0], 0x00);
    EXPECT_EQ(FlashNow(0x6000, 1)[0], 0x00);
}

struct ProtectionCase {
    std::uint8_t status1;
    bool blocksWrites;
};

class ProtectionTest : public PanelTest, public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectionTest, BlockProtectBitsStopEraseAndProgram) {
    // Erase needs a sector of zeros and program needs 0xFF bytes for their effect to show, so the
    // two use separate sectors prepared in opposite states.
    std::fill(flash_.begin() + 0x2000, flash_.begin() + 0x3000, 0xFF);
    config_.statusReg1 = GetParam().status1;
    auto& tcon = ReworkTcon();
    tcon.Erase(0x1000);
    tcon.Program(0x2000, std::vector<std::uint8_t>(16, 0x00));
    const bool changed = !GetParam().blocksWrites;
    EXPECT_THAT(FlashNow(0x1000, 4096), Each(changed ? 0xFF : 0x00));
    EXPECT_THAT(FlashNow(0x2000, 16), Each(changed ? 0x00 : 0xFF));
}

// A single bit from 0x04 to 0x40 is enough to block writes, and 0x1C sets three of them. 0x83 sets
// bits 7, 1 and 0, which lie outside that group and leave the flash writable.
INSTANTIATE_TEST_SUITE_P(StatusRegister1, ProtectionTest,
                         ::testing::Values(ProtectionCase{0x00, false}, ProtectionCase{0x04, true},
                                           ProtectionCase{0x08, true}, ProtectionCase{0x10, true},
                                           ProtectionCase{0x20, true}, ProtectionCase{0x40, true},
                                           ProtectionCase{0x1C, true}, ProtectionCase{0x83, false}),
                         [](const auto& info) { return "Status1_" + Hex(info.param.status1); });

TEST_F(FlashTest, StatusWriteLiftsProtectionAndReadsBack) {
    config_.statusReg1 = 0x1C;
    config_.statusReg2 = 0x02;
    auto& tcon = ReworkTcon();
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus1), 0x1C);
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus2), 0x02);

    // The first value goes to register 1 and the second to register 2. 0x40 would block writes in
    // register 1, so the erase below also depends on the two not being swapped.
    tcon.WriteStatus(0x00, 0x40);
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus1), 0x00);
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus2), 0x40);
    tcon.Erase(0x1000);
    EXPECT_THAT(FlashNow(0x1000, 4096), Each(0xFF));
}

TEST_F(FlashTest, OneByteStatusWriteKeepsRegister2) {
    config_.statusReg2 = 0x02;
    auto& tcon = ReworkTcon();
    tcon.WriteData(std::vector<std::uint8_t>{0x1C, 0x77});
    // Length 1 makes the command take 0x1C alone; the 0x77 waiting behind it in the window must
    // not reach register 2.
    tcon.Send(Opcode::kWriteStatus, 1, 0);
    tcon.WaitIdle();
    EXPECT_EQ(panel_->Flash().Status1(), 0x1C);
    EXPECT_EQ(panel_->Flash().Status2(), 0x02);
}

// Outside rework mode a flash command is taken by the mailbox but reaches neither the flash nor
// the data window.
class OutsideReworkTest : public PanelTest, public ::testing::WithParamInterface<Opcode> {};

TEST_P(OutsideReworkTest, FlashCommandChangesNothing) {
    flash_ = Ramp(64 * 1024);
    // With block protection off, rework mode is the gate left to stop these commands.
    config_.statusReg1 = 0x00;
    auto& tcon = Tcon();
    const std::vector<std::uint8_t> window(256, 0x5A);
    tcon.WriteData(window);
    tcon.Send(GetParam(),
              GetParam() == Opcode::kFlashRead || GetParam() == Opcode::kPageProgram ? 256 : 1,
              0x1000);
    tcon.WaitIdle();
    EXPECT_THAT(tcon.ReadData(256), ElementsAreArray(window));
    EXPECT_THAT(FlashNow(0, 64 * 1024), ElementsAreArray(flash_));
    EXPECT_EQ(panel_->Flash().Status1(), 0x00);
    EXPECT_EQ(panel_->Flash().Status2(), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Commands, OutsideReworkTest,
                         ::testing::Values(Opcode::kFlashRead, Opcode::kReadStatus1,
                                           Opcode::kReadStatus2, Opcode::kPageProgram,
                                           Opcode::kWriteStatus, Opcode::kSectorErase),
                         [](const auto& info) {
                             return "Opcode" + Hex(static_cast<std::uint8_t>(info.param));
                         });

TEST_F(FlashTest, StuckBitsReadZeroWhateverIsWrittenOrErased) {
    flash_.assign(flash_.size(), 0xFF);
    // The two masks for 0x0011 combine to 0x11, so an erased 0xFF reads as 0xEE; mask 0x81 gives
    // 0x7E. Programming 0xF0 then leaves 0x7E & 0xF0, or 0x70, and 0xEE & 0xF0, or 0xE0.
    config_.stuckBits = {{0x0010, 0x81}, {0x0011, 0x01}, {0x0011, 0x10}};
    auto& tcon = ReworkTcon();
    EXPECT_THAT(tcon.ReadFlash(0x0010, 3), ElementsAreArray({0x7E, 0xEE, 0xFF}));
    tcon.Program(0x0010, std::vector<std::uint8_t>{0xF0, 0xF0, 0xF0});
    EXPECT_THAT(tcon.ReadFlash(0x0010, 3), ElementsAreArray({0x70, 0xE0, 0xF0}));
    tcon.Erase(0x0000);
    EXPECT_THAT(tcon.ReadFlash(0x0010, 3), ElementsAreArray({0x7E, 0xEE, 0xFF}));
}

}  // namespace
}  // namespace tcon_sim::testing

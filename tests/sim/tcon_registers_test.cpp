// The TCON's registers as the mailbox reaches them: item windows, the rework handshake, the
// versions reported after power-on, and SP switching off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/panel_fixture.h"
#include "tests/sim/param_names.h"

namespace tcon_sim::testing {
namespace {

using ::testing::ElementsAreArray;

struct AckCase {
    std::string name;
    // Number of the first request that is acknowledged, counted from 1; 0 means that none ever is.
    std::uint32_t ackAttempt;
    std::vector<std::uint8_t> answers;  // to successive requests
};

class ReworkRequestTest : public PanelTest, public ::testing::WithParamInterface<AckCase> {};

// Sends one request per expected answer, and after each one checks that the reported rework state
// agrees with it.
TEST_P(ReworkRequestTest, AcknowledgedFromTheConfiguredAttemptOn) {
    // Set before the first Tcon() call, as the other tests here do with config_ and flash_ values
    // meant for the first power-on.
    config_.reworkAckAttempt = GetParam().ackAttempt;
    auto& tcon = Tcon();
    std::vector<std::uint8_t> answers;
    for (std::size_t i = 0; i < GetParam().answers.size(); ++i) {
        // Both windows count toward the same attempt number.
        const ItemWindow& window = kItemWindows[i % 2];
        // In the "Third" case the acknowledged request is only the second one sent through window
        // 0, so a separate count for each window would fail here.
        answers.push_back(tcon.ItemCommand(window, kItemSet, kItemReworkRequest));
        const std::uint8_t state = tcon.ItemCommand(window, kItemQuery, kItemReworkState);
        EXPECT_EQ(state, answers.back() == kReworkAck ? kReworkActive : 0x00) << "request " << i;
    }
    EXPECT_THAT(answers, ElementsAreArray(GetParam().answers));
}

INSTANTIATE_TEST_SUITE_P(Attempts, ReworkRequestTest,
                         ::testing::Values(AckCase{"First", 1, {0xAA, 0xAA}},
                                           AckCase{"Third", 3, {0x00, 0x00, 0xAA, 0xAA}},
                                           AckCase{"Never", 0, {0x00, 0x00, 0x00, 0x00}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PanelTest, ReworkModeFromConfigNeedsNoRequestAndEndsAtPowerOn) {
    config_.reworkMode = true;
    // With 0 no request would be acknowledged, so the success of RequestRework() below rests on
    // rework mode being active already.
    config_.reworkAckAttempt = 0;
    EXPECT_EQ(Tcon().ItemCommand(kItemWindows[0], kItemQuery, kItemReworkState), kReworkActive);
    EXPECT_TRUE(Tcon().RequestRework());

    config_.reworkMode = false;
    // With 2, the first request after the power cycle must fail and the second succeed. A count
    // carried over from before PowerCycle() could let the first one through.
    config_.reworkAckAttempt = 2;
    PowerCycle();
    EXPECT_EQ(Tcon().ItemCommand(kItemWindows[0], kItemQuery, kItemReworkState), 0x00);
    // Requests are counted from power-on, not across it.
    EXPECT_FALSE(Tcon().RequestRework());
    EXPECT_TRUE(Tcon().RequestRework());
}

class ItemWindowTest : public PanelTest, public ::testing::WithParamInterface<ItemWindow> {};

TEST_P(ItemWindowTest, QueriesAnswerBuildDateAndFirmwareVersion) {
    // The year is split into two bytes: 2021 is 0x07E5, hence the answers 0x07 and 0xE5 below.
    config_.buildDate = {2021, 3, 9};
    flash_[kFlashFirmwareVersion] = 0x12;
    flash_[kFlashFirmwareVersion + 1] = 0x34;
    auto& tcon = Tcon();
    const std::pair<std::uint8_t, std::uint8_t> expected[] = {
        {kItemBuildYearHigh, 0x07}, {kItemBuildYearLow, 0xE5},
        {kItemBuildMonth, 3},       {kItemBuildDay, 9},
        {kItemFirmwareHigh, 0x12},  {kItemFirmwareLow, 0x34},
        {kItemReworkState, 0x00},   {0x10, 0x00},
    };
    // The last pair queries an item outside the named ones, which is answered with 0x00.
    for (const auto& [item, answer] : expected) {
        EXPECT_EQ(tcon.ItemCommand(GetParam(), kItemQuery, item), answer)
            << "item " << static_cast<int>(item);
    }
}

TEST_P(ItemWindowTest, MarkIsRememberedWithoutAnAnswer) {
    auto& tcon = Tcon();
    // Puts a known value in the answer register. Getting 0x77 back from ItemCommand() then means
    // that the command wrote no answer, which a zero could not show.
    tcon.WriteRegister(GetParam().answer, 0x77);
    EXPECT_EQ(tcon.ItemCommand(GetParam(), kItemSet, kItemMark), 0x77);
    EXPECT_TRUE(panel_->Registers().Marked());
}

TEST_P(ItemWindowTest, OtherSetItemsAndCommandsDoNothing) {
    auto& tcon = Tcon();
    tcon.WriteRegister(GetParam().answer, 0x77);
    EXPECT_EQ(tcon.ItemCommand(GetParam(), kItemSet, kItemFirmwareHigh), 0x77);
    // The item alone must not start rework: 0x03 is neither the set nor the query command.
    EXPECT_EQ(tcon.ItemCommand(GetParam(), 0x03, kItemReworkRequest), 0x77);
    EXPECT_FALSE(panel_->Registers().InRework());
    EXPECT_FALSE(panel_->Registers().Marked());
}

INSTANTIATE_TEST_SUITE_P(BothWindows, ItemWindowTest, ::testing::ValuesIn(kItemWindows),
                         [](const auto& info) { return "Window" + Hex(info.param.command, 4); });

TEST_F(PanelTest, VersionsAreThoseInFlashAtPowerOn) {
    config_.reworkMode = true;
    flash_[kFlashConfigVersion] = 0x03;
    flash_[kFlashConfigVersion + 1] = 0x04;
    flash_[kFlashFirmwareVersion] = 0x01;
    flash_[kFlashFirmwareVersion + 1] = 0x20;
    auto& tcon = Tcon();
    EXPECT_EQ(tcon.ReadRegister(kConfigVersionMajorRegister), 0x03);
    EXPECT_EQ(tcon.ReadRegister(kConfigVersionMinorRegister), 0x04);

    // Programming NOR flash can only clear bits, and the new versions need some set again (0x04 to
    // 0x06, 0x20 to 0x30), so the erase has to come first.
    tcon.Erase(kFlashConfigVersion);
    tcon.Erase(kFlashFirmwareVersion);
    tcon.Program(kFlashConfigVersion, std::vector<std::uint8_t>{0x05, 0x06});
    tcon.Program(kFlashFirmwareVersion, std::vector<std::uint8_t>{0x01, 0x30});
    // The running firmware reports what it read when it started.
    EXPECT_EQ(tcon.ReadRegister(kConfigVersionMajorRegister), 0x03);
    // Flash already holds 0x30 here, but the answer is still the value from power-on.
    EXPECT_EQ(tcon.ItemCommand(kItemWindows[0], kItemQuery, kItemFirmwareLow), 0x20);

    PowerCycle();
    // From here on each access calls Tcon() again instead of using the reference taken before the
    // power cycle.
    EXPECT_EQ(Tcon().ReadRegister(kConfigVersionMajorRegister), 0x05);
    EXPECT_EQ(Tcon().ReadRegister(kConfigVersionMinorRegister), 0x06);
    EXPECT_EQ(Tcon().ItemCommand(kItemWindows[1], kItemQuery, kItemFirmwareHigh), 0x01);
    EXPECT_EQ(Tcon().ItemCommand(kItemWindows[1], kItemQuery, kItemFirmwareLow), 0x30);
}

TEST_F(PanelTest, PlainRegistersKeepWhatIsWritten) {
    auto& tcon = Tcon();
    tcon.WriteRegister(0x1234, 0xA5);
    // The SP control register also reads back like a plain one, although writing its off bits has
    // a side effect on the status register.
    tcon.WriteRegister(kSpControlRegister, 0x01);
    EXPECT_EQ(tcon.ReadRegister(0x1234), 0xA5);
    EXPECT_EQ(tcon.ReadRegister(kSpControlRegister), 0x01);
    // The neighbour of a written register is untouched and reads 0.
    EXPECT_EQ(tcon.ReadRegister(0x1235), 0x00);
}

struct SpCase {
    // Bits 0x10 and 0x40 each switch SP off, alone, together (0x50) or along with other bits
    // (0x13).
    std::uint8_t control;
    // How many status reads still answer busy after the switch-off; with 0 the first read is
    // already settled.
    std::uint32_t settleReads;
};

class SpSettleTest : public PanelTest, public ::testing::WithParamInterface<SpCase> {};

TEST_P(SpSettleTest, StatusSettlesTheConfiguredReadsAfterSwitchingOff) {
    config_.spSettleReads = GetParam().settleReads;
    auto& tcon = Tcon();
    tcon.WriteRegister(kSpControlRegister, 0x01);  // neither off bit
    // Ten reads are more than the largest settle count in the cases, so a countdown that ran
    // before the switch-off would show up as a settled status here.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusBusy);
    }
    tcon.WriteRegister(kSpControlRegister, GetParam().control);
    // With a count of 5, reads 0 to 4 are busy and the sixth is settled.
    for (std::uint32_t i = 0; i < GetParam().settleReads; ++i) {
        EXPECT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusBusy) << "read " << i;
    }
    EXPECT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusSettled);
    // Once settled, the status stays so on further reads.
    EXPECT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusSettled);
}

INSTANTIATE_TEST_SUITE_P(OffBits, SpSettleTest,
                         ::testing::Values(SpCase{0x10, 5}, SpCase{0x40, 5}, SpCase{0x50, 0},
                                           SpCase{0x13, 2}),
                         [](const auto& info) {
                             // Test names must be unique within the suite, and two cases share a
                             // settle count of 5, so the control value has to be part of the name.
                             return "Control" + Hex(info.param.control) + "Settle" +
                                    std::to_string(info.param.settleReads);
                         });

}  // namespace
}  // namespace tcon_sim::testing

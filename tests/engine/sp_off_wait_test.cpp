// The SP-off wait under each program's plan: the register traffic and pauses of a step, and how
// long the wait goes on. The updater's traffic through the chip access object is pinned down in
// rework_mode_test.cpp; here the plans are compared on one scripted chip.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/sp_off_wait.h"
#include "platform/sleep.h"

namespace {

// Registers that answer from a script (the last value of a register repeats) and a journal of
// every access and pause: "D 00", "R 03ED", "W 03ED 40", "sleep 10".
class ScriptedSpChip {
  public:
    std::map<std::uint16_t, std::deque<std::uint8_t>> values;
    std::vector<std::string> journal;

    std::int32_t ReadReg(std::uint16_t reg, std::uint8_t& value) {
        journal.push_back(Entry("R %04X", reg));
        auto& queue = values[reg];
        value = queue.empty() ? 0 : queue.front();
        if (queue.size() > 1) {
            queue.pop_front();
        }
        return 0;
    }
    std::int32_t WriteReg(std::uint16_t reg, std::uint8_t value) {
        journal.push_back(Entry("W %04X ", reg) + Entry("%02X", value));
        return 0;
    }
    std::int32_t WriteDataByte(std::uint8_t byte) {
        journal.push_back(Entry("D %02X", byte));
        return 0;
    }

  private:
    static std::string Entry(const char* format, unsigned value) {
        char text[16];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
};

class SpOffWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousSleep = platform::ReplaceSleepForTesting(
            [this](std::uint32_t ms) { chip.journal.push_back("sleep " + std::to_string(ms)); });
    }
    void TearDown() override { platform::ReplaceSleepForTesting(previousSleep); }

    ScriptedSpChip chip;
    platform::SleepFunction previousSleep;
};

TEST_F(SpOffWaitTest, TheReworkToolLooksAtTheBitBeforeEachWriteAndPutsAZeroBeforeEachRead) {
    chip.values[0x03ED] = {0x01, 0x01, 0x41};
    chip.values[0x32F6] = {0x3E};
    SpOffWait wait(chip, protocol::rework::kSpOff);
    ASSERT_EQ(wait.Request(), 0);
    ASSERT_EQ(wait.Wait({}), 0);
    EXPECT_TRUE(wait.Settled());
    EXPECT_TRUE(wait.BitSeen());

    std::vector<std::string> expected = {
        "D 00", "R 03ED", "sleep 10", "W 03ED 41",                    // the request
        "D 00", "R 03ED", "sleep 10", "W 03ED 41", "D 00", "R 32F6",  // bit still clear
        "D 00", "R 03ED", "D 00",     "R 32F6",                       // bit set: no more writes
    };
    for (int pass = 2; pass < protocol::kSettledReadsToEnd; ++pass) {
        expected.insert(expected.end(), {"D 00", "R 32F6"});
    }
    EXPECT_EQ(chip.journal, expected);
}

TEST_F(SpOffWaitTest, EachPlanCountsSettledReadingsAndStopsAsItsProgramAlwaysHas) {
    struct Case {
        const char* name;
        const protocol::SpOffPlan& plan;
        std::deque<std::uint8_t> control;
        std::deque<std::uint8_t> status;
        std::int32_t passes;
        bool settled;
    };
    const std::deque<std::uint8_t> bitNeverSet = {0x00};
    const Case cases[] = {
        // The rework tool counts settled readings whether or not the bit was seen ...
        {"rework, bit never set", protocol::rework::kSpOff, bitNeverSet, {0x00}, 151, true},
        // ... the updater only once it was, and goes on for all its cycles otherwise.
        {"updater, bit never set", protocol::updater::kSpOff, bitNeverSet, {0x00}, 1800, false},
        {"updater, bit set", protocol::updater::kSpOff, {0x10}, {0x3E}, 151, true},
        {"rework, status never settles", protocol::rework::kSpOff, {0x40}, {0x21}, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip.values[0x03ED] = c.control;
        chip.values[0x32F6] = c.status;
        SpOffWait wait(chip, c.plan);
        std::vector<std::int32_t> passesLeft;
        EXPECT_EQ(wait.Wait([&](std::int32_t left) { passesLeft.push_back(left); }), 0);
        EXPECT_EQ(wait.Settled(), c.settled);
        ASSERT_EQ(passesLeft.size(), static_cast<std::size_t>(c.passes));
        EXPECT_EQ(passesLeft.back(), c.plan.passLimit - c.passes);
    }
}

}  // namespace

/*
 * Pins down the rework-mode handshake and the sequence that turns off the SP, both built from
 * register reads and writes. The handshake writes an item number to 0x0355 and a command to
 * 0x0354; the query and the request then pause, read address 0x00000 and fetch an answer from
 * 0x0356. The turn-off sets bit 4 of 0x03ED until it reads back, then polls 0x32F6 until enough
 * settled readings come in a row or the cycles run out. Registers answer from scripts whose last
 * value repeats, so one entry can serve a whole loop.
 */
#include "engine_fixture.h"

namespace {

using namespace testsupport;
using namespace journal;

class ReworkModeTest : public ScriptedTconTest {};

// This read goes straight to address 0x00000, without the frame and status read of a register
// access.
std::vector<std::string> RevisionRead() {
    return {Sleep(20), Read(0x00000, 1)};
}

TEST_F(ReworkModeTest, CheckReworkModeQueriesItemF5AndReportsTheAnswer) {
    struct Case {
        std::uint8_t answer;
        std::int32_t inMode;
    };
    // Only 0x55 counts as being in the mode; 0xAA, which SetReworkMode takes as its
    // acknowledgement, does not.
    for (const Case c : {Case{0x55, 1}, Case{0x00, 0}, Case{0xAA, 0}}) {
        SCOPED_TRACE(int{c.answer});
        port.journal.clear();
        port.registerValues[0x0356] = {c.answer};
        // Neither possible result is 7, so a call that left the output untouched would show.
        std::int32_t inMode = 7;
        EXPECT_EQ(tcon.CheckReworkMode(inMode), RC_OK);
        EXPECT_EQ(inMode, c.inMode);

        std::vector<std::string> expected = RegisterWrite(0x0355, 0xF5);
        Append(expected, RegisterWrite(0x0354, 0x01));
        Append(expected, RevisionRead());
        Append(expected, RegisterRead(0x0356));
        EXPECT_EQ(port.journal, expected);
    }
}

TEST_F(ReworkModeTest, CheckReworkModeFailsOnTheRevisionRead) {
    std::int32_t inMode = 1;
    port.failAt = 9;  // two register writes of four transactions each, then the revision read
    EXPECT_EQ(tcon.CheckReworkMode(inMode), RC_AUX);
    // The output drops to 0 even though the query failed, so the caller's old 1 does not survive.
    EXPECT_EQ(inMode, 0);
    EXPECT_EQ(port.transactions, 9);
}

TEST_F(ReworkModeTest, SetReworkModeTriesSixTimesForTheAcknowledgement) {
    struct Case {
        std::deque<std::uint8_t> answers;
        ResultCode result;
        int attempts;
    };
    // Five zeros and then 0xAA succeed on the sixth and last attempt. The query's 0x55 is no
    // acknowledgement here and runs into the timeout.
    for (const Case& c : {Case{{0xAA}, RC_OK, 1}, Case{{0, 0, 0, 0, 0, 0xAA}, RC_OK, 6},
                          Case{{0x00}, RC_TIMEOUT, 6}, Case{{0x55}, RC_TIMEOUT, 6}}) {
        SCOPED_TRACE(c.attempts);
        port.journal.clear();
        port.registerValues[0x0356] = c.answers;
        EXPECT_EQ(tcon.SetReworkMode(), c.result);

        std::vector<std::string> attempt = RegisterWrite(0x0355, 0xFF);
        Append(attempt, RegisterWrite(0x0354, 0x02));
        Append(attempt, RevisionRead());
        Append(attempt, RegisterRead(0x0356));
        std::vector<std::string> expected;
        for (int i = 0; i < c.attempts; ++i) {
            // Each attempt repeats the whole sequence, both register writes included, with no
            // extra pause between attempts.
            Append(expected, attempt);
        }
        EXPECT_EQ(port.journal, expected);
    }
}

TEST_F(ReworkModeTest, MarkReworkModeWritesTwoRegistersAndReadsNoAnswer) {
    EXPECT_EQ(tcon.MarkReworkMode(), RC_OK);
    std::vector<std::string> expected = RegisterWrite(0x0355, 0xFB);
    Append(expected, RegisterWrite(0x0354, 0x02));
    EXPECT_EQ(port.journal, expected);

    port.transactions = 0;
    // Transaction 2 belongs to the first register write, so the second register is never written.
    port.failAt = 2;
    EXPECT_EQ(tcon.MarkReworkMode(), RC_AUX);
    EXPECT_EQ(port.transactions, 2);
}

// The other bits are kept: 0x01 is written back as 0x11. The closing read shows whether bit 4 took
// hold, so each pass uses up two scripted values of 0x03ED.
std::vector<std::string> ReadModifyWrite(std::uint8_t control) {
    std::vector<std::string> steps = RegisterRead(0x03ED);
    steps.push_back(Sleep(2));
    Append(steps, RegisterWrite(0x03ED, control | 0x10));
    steps.push_back(Sleep(2));
    Append(steps, {Write(0x40B1, {0xFF}), Sleep(2)});
    Append(steps, RegisterRead(0x03ED));
    return steps;
}

std::vector<std::string> StatusCycle() {
    std::vector<std::string> steps = {Write(0x40B1, {0xFF}), Sleep(2)};
    Append(steps, RegisterRead(0x32F6));
    return steps;
}

TEST_F(ReworkModeTest, TurnOffSPSetsBitFourOnceItReadsBackAndRunsEighteenHundredCycles) {
    // The first read gives 0x01 and the read after the write gives 0x11. Bit 4 is then seen, so
    // the read-modify-write runs only once.
    port.registerValues[0x03ED] = {0x01, 0x11};
    port.registerValues[0x32F6] = {0x01};  // never settles
    std::vector<std::int32_t> notified;
    EXPECT_EQ(tcon.TurnOffSP([&](std::int32_t left) { notified.push_back(left); }), RC_OK);

    std::vector<std::string> expected = ReadModifyWrite(0x01);
    for (int cycle = 0; cycle < 1800; ++cycle) {
        Append(expected, StatusCycle());
    }
    EXPECT_EQ(port.journal, expected);
    ASSERT_EQ(notified.size(), 1800u);
    // The callback gets the number of cycles left, from 1799 down to 0. Running out of cycles
    // still returns RC_OK.
    EXPECT_EQ(notified.front(), 1799);
    EXPECT_EQ(notified.back(), 0);
}

TEST_F(ReworkModeTest, TurnOffSPEndsAfter151SettledReadingsInARowOnceTheBitWasSeen) {
    struct Case {
        const char* name;
        std::deque<std::uint8_t> control;  // two reads per read-modify-write
        std::deque<std::uint8_t> status;
        int cycles;
    };
    // The hundred settled readings are lost at 0x05, and the repeating 0x00 then supplies a full
    // run of 151, which makes 252 cycles.
    const std::deque<std::uint8_t> interrupted = [] {
        std::deque<std::uint8_t> status(100, 0x3E);
        status.push_back(0x05);  // starts the count anew
        status.push_back(0x00);
        return status;
    }();
    const Case cases[] = {
        {"parked", {0x10}, {0x3E}, 151},
        {"idle", {0x10}, {0x00}, 151},
        {"interrupted", {0x10}, interrupted, 100 + 1 + 151},
        // Settled readings before the bit reads back do not count.
        {"bit seen in the third cycle", {0, 0, 0, 0, 0, 0x10}, {0x3E}, 2 + 151},
        {"busy", {0x10}, {0x01}, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.registerValues[0x03ED] = c.control;
        port.registerValues[0x32F6] = c.status;
        std::vector<std::int32_t> notified;
        EXPECT_EQ(tcon.TurnOffSP([&](std::int32_t left) { notified.push_back(left); }), RC_OK);
        ASSERT_EQ(notified.size(), static_cast<std::size_t>(c.cycles));
        EXPECT_EQ(notified.back(), 1800 - c.cycles);
    }
}

TEST_F(ReworkModeTest, TurnOffSPRepeatsTheReadModifyWriteWhileTheBitNeverReadsBack) {
    port.registerValues[0x03ED] = {0x00};
    int notifications = 0;
    EXPECT_EQ(tcon.TurnOffSP([&](std::int32_t) { ++notifications; }), RC_OK);
    EXPECT_EQ(notifications, 1800);
    EXPECT_EQ(port.Count(Write(0x40B1, {0x03, 0xED, 0x10})), 1800);
    // Three pauses belong to the read-modify-write and one to the status read.
    EXPECT_EQ(port.Count(Sleep(2)), 1800 * 4);
}

TEST_F(ReworkModeTest, TurnOffSPEndsAtTheFirstFailedStep) {
    port.registerValues[0x03ED] = {0x10};
    // Cycle one: 3 + 3 + 1 + 3 transactions of the read-modify-write and 1 + 3 of the status
    // read; cycle two fails at the answer of its status read.
    port.failAt = 14 + 4;
    int notifications = 0;
    EXPECT_EQ(tcon.TurnOffSP([&](std::int32_t) { ++notifications; }), RC_AUX);
    // The callback runs only after a completed cycle, so the failure in cycle two adds no call.
    EXPECT_EQ(notifications, 1);
}

}  // namespace

/*
 * Exercises the layer beneath the flash and rework operations: opening and closing, the data
 * window, the wait for idle and register access. The tests drive the access object over a scripted
 * port that counts transactions, fails chosen ones and supplies the status bytes. Open must
 * succeed first, since it sets the mailbox addresses and the variant that decides the opcodes and
 * the meaning of the status bits. Register access then builds on the other parts: a read sends a
 * frame, waits and fetches the answer, while a write fills the data window before its frame.
 */
#include <functional>
#include <numeric>
#include <ostream>

#include "engine_fixture.h"

namespace {

using namespace testsupport;
using namespace journal;

// Until Open succeeds the object keeps its initial variant 3 and a zero status address. A failed
// Open leaves it closed but keeps the layer's code for LastGpuError.
TEST(TconAccessOpen, TakesTheMailboxOfVariantTwoOnlyWhenTheLayerOpens) {
    ScriptedPort port;
    CTconAccess tcon(port);
    EXPECT_EQ(tcon.variant, 3);
    EXPECT_EQ(tcon.statusAddr, 0u);

    port.initResult = 4;
    EXPECT_EQ(tcon.Open(), RC_AUX);
    EXPECT_EQ(tcon.LastGpuError(), 4);
    EXPECT_EQ(tcon.opened, 0);
    tcon.Close();
    // Close must not shut down a layer that never opened, so the failed Open leaves the count at
    // 0.
    EXPECT_EQ(port.deinitCalls, 0);

    port.initResult = 0;
    EXPECT_EQ(tcon.Open(), RC_OK);
    EXPECT_EQ(tcon.LastGpuError(), 0);
    EXPECT_EQ(tcon.opened, 1);
    EXPECT_EQ(tcon.variant, 2);
    EXPECT_EQ(tcon.commandWindowAddr, 0x40A6u);
    EXPECT_EQ(tcon.statusAddr, 0x40ADu);
    EXPECT_EQ(tcon.dataWindowAddr, 0x40B1u);
    EXPECT_EQ(tcon.itemCommandReg, 0x0354);
    EXPECT_EQ(tcon.itemSelectReg, 0x0355);
    EXPECT_EQ(tcon.itemAnswerReg, 0x0356);
    EXPECT_EQ(tcon.spControlReg, 0x03ED);
    EXPECT_EQ(tcon.spStatusReg, 0x32F6);

    EXPECT_EQ(tcon.Open(), RC_OK);  // already open: the layer is not opened again
    // The two calls are the failed Open and the successful one; the repeated Open adds none.
    EXPECT_EQ(port.initCalls, 2);
    tcon.Close();
    tcon.Close();
    EXPECT_EQ(port.deinitCalls, 1);
    EXPECT_EQ(tcon.opened, 0);
    EXPECT_TRUE(port.journal.empty());
}

// Lists the transfers expected for one length; the same list serves for the read and the write.
struct ChunkCase {
    unsigned length;
    std::vector<std::pair<std::uint32_t, unsigned>> pieces;  // address, size
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << "length " << c.length; }
};

class DataWindowChunks : public ScriptedTconTest,
                         public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(DataWindowChunks, MovesPiecesOfSixteenAtTheirOwnAddresses) {
    const ChunkCase& c = GetParam();
    // The spare byte gives length 0 a real buffer, as data() of an empty vector may be null.
    std::vector<std::uint8_t> data(c.length + 1);
    std::iota(data.begin(), data.end(), 0);

    ASSERT_EQ(tcon.ReadData(static_cast<std::uint16_t>(c.length), data.data()), RC_OK);
    std::vector<std::string> reads;
    for (const auto& [address, size] : c.pieces) {
        reads.push_back(Read(address, size));
    }
    EXPECT_EQ(port.journal, reads);

    port.journal.clear();
    // ReadData has overwritten the buffer, so the pattern is laid down again before the write is
    // checked.
    std::iota(data.begin(), data.end(), 0);
    ASSERT_EQ(tcon.WriteData(static_cast<std::uint16_t>(c.length), data.data()), RC_OK);
    std::vector<std::string> writes;
    unsigned offset = 0;
    for (const auto& [address, size] : c.pieces) {
        // For length 17 the first piece carries bytes 0 to 15 to 0x40B1 and the second carries
        // byte 16 alone to 0x40C1.
        writes.push_back(Write(address, {data.begin() + offset, data.begin() + offset + size}));
        offset += size;
    }
    EXPECT_EQ(port.journal, writes);
}

// Length 0 still makes one transfer of zero bytes, and an exact multiple of 16 adds no empty piece
// at the end.
INSTANTIATE_TEST_SUITE_P(
    TconAccess, DataWindowChunks,
    ::testing::Values(ChunkCase{0, {{0x40B1, 0}}}, ChunkCase{1, {{0x40B1, 1}}},
                      ChunkCase{16, {{0x40B1, 16}}}, ChunkCase{17, {{0x40B1, 16}, {0x40C1, 1}}},
                      ChunkCase{32, {{0x40B1, 16}, {0x40C1, 16}}},
                      ChunkCase{256, [] {
                                    std::vector<std::pair<std::uint32_t, unsigned>> pieces;
                                    for (std::uint32_t i = 0; i < 16; ++i) {
                                        // The last of the sixteen pieces goes to 0x40B1 + 240 =
                                        // 0x41A1.
                                        pieces.emplace_back(0x40B1 + 16 * i, 16u);
                                    }
                                    return pieces;
                                }()}));

TEST_F(ScriptedTconTest, DataWindowRefusesMoreThanAPage) {
    std::vector<std::uint8_t> data(257);
    EXPECT_EQ(tcon.WriteData(257, data.data()), RC_INVALID);
    EXPECT_EQ(tcon.ReadData(257, data.data()), RC_INVALID);
    EXPECT_TRUE(port.journal.empty());
}

TEST_F(ScriptedTconTest, DataWindowCarriesOnOverFailedPiecesAndKeepsTheLatestCode) {
    // Pieces 3 and 9 fail with codes 6 and 5. The transfer runs through all sixteen pieces
    // regardless, and the later code replaces the earlier one.
    port.failures = {{3, 6}, {9, 5}};
    std::vector<std::uint8_t> data(256);
    EXPECT_EQ(tcon.WriteData(256, data.data()), RC_AUX);
    EXPECT_EQ(port.transactions, 16);
    EXPECT_EQ(tcon.LastGpuError(), 5);

    // Faults are keyed by transaction number, so the count has to start from zero again for piece
    // 3 to be the one that fails.
    port.transactions = 0;
    port.failures = {{3, 6}};
    EXPECT_EQ(tcon.ReadData(256, data.data()), RC_AUX);
    EXPECT_EQ(port.transactions, 16);
    EXPECT_EQ(tcon.LastGpuError(), 6);

    port.transactions = 0;
    port.failures.clear();
    EXPECT_EQ(tcon.ReadData(256, data.data()), RC_OK);
    // A successful operation clears the code left by the failed one before it.
    EXPECT_EQ(tcon.LastGpuError(), 0);
}

// The count limits the status reads, and the last field says how many of them are expected.
struct WaitCase {
    const char* name;
    std::int32_t variant;
    std::int32_t count;
    std::vector<std::uint8_t> statusBytes;
    ResultCode result;
    int reads;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitReadyTest : public ScriptedTconTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitReadyTest, ReadsAndSleepsUntilIdleOrCountExhausted) {
    const WaitCase& c = GetParam();
    // Only the variant changes here. The status address stays the one Open set, so the expected
    // reads go to 0x40AD whichever variant is tested.
    tcon.variant = c.variant;
    port.statusBytes.assign(c.statusBytes.begin(), c.statusBytes.end());

    EXPECT_EQ(tcon.WaitReady(c.count), c.result);
    std::vector<std::string> expected;
    for (int i = 0; i < c.reads; ++i) {
        // A sleep follows the last read too, whether it showed idle or used up the count.
        Append(expected, {Read(0x40AD, 1), Sleep(5)});
    }
    EXPECT_EQ(port.journal, expected);
}

const std::vector<std::uint8_t> kBusy4(4, 0x01);

// The variant decides how a status byte is read: variant 0 is idle while bit 0 is set, variant 1
// while bit 1 is set, and variants 2 and 3 are busy while bit 0 is set. So 0x02 means busy to
// variant 0 but idle to variant 1.
INSTANTIATE_TEST_SUITE_P(
    TconAccess, WaitReadyTest,
    ::testing::Values(WaitCase{"count_zero", 2, 0, {}, RC_INVALID, 0},
                      WaitCase{"count_negative", 2, -3, {}, RC_INVALID, 0},
                      WaitCase{"idle_at_once", 2, 400, {0x00}, RC_OK, 1},
                      WaitCase{"busy_throughout", 2, 4, kBusy4, RC_TIMEOUT, 4},
                      WaitCase{"idle_on_last_read", 2, 4, {0x01, 0x01, 0x01, 0x00}, RC_OK, 4},
                      WaitCase{"variant0_bit0_is_idle", 0, 4, {0x01}, RC_OK, 1},
                      WaitCase{"variant0_bit1_is_busy", 0, 2, {0x02, 0x02}, RC_TIMEOUT, 2},
                      WaitCase{"variant1_bit1_is_idle", 1, 4, {0x02}, RC_OK, 1},
                      WaitCase{"variant3_bit0_is_busy", 3, 2, {0x03, 0x01}, RC_TIMEOUT, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The failed read ends the wait at once: no sleep follows it, and the rest of the 400 reads are
// not used.
TEST_F(ScriptedTconTest, WaitReadyEndsAtAFailedStatusRead) {
    port.failAt = 2;
    port.failResult = 6;
    port.statusBytes = {0x01, 0x01, 0x01};
    EXPECT_EQ(tcon.WaitReady(400), RC_AUX);
    EXPECT_EQ(tcon.LastGpuError(), 6);
    EXPECT_EQ(port.journal, (std::vector<std::string>{Read(0x40AD, 1), Sleep(5), Read(0x40AD, 1)}));
}

TEST_F(ScriptedTconTest, RegisterAccessSendsTheFrameOfTheVariant) {
    std::uint8_t value = 0;
    port.registerValues[0x02E1] = {0x42};
    EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_OK);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(port.journal, RegisterRead(0x02E1));

    port.journal.clear();
    EXPECT_EQ(tcon.WriteReg(0x03ED, 0x10), RC_OK);
    EXPECT_EQ(port.journal, RegisterWrite(0x03ED, 0x10));

    // Variant 3 moves both opcodes up: its register read is variant 2's register write.
    tcon.variant = 3;
    port.journal.clear();
    EXPECT_EQ(tcon.ReadReg(0x0135, value), RC_OK);
    // A register read carries the register number in the address bytes of its frame, here 0x01 and
    // 0x35.
    EXPECT_EQ(port.journal.front(), Write(0x40A6, {0x0E, 0x00, 0x00, 0x00, 0x01, 0x35, 0x81}));
    port.journal.clear();
    EXPECT_EQ(tcon.WriteReg(0x0134, 0xF6), RC_OK);
    // Entry 0 is the write that fills the data window; the frame comes second.
    EXPECT_EQ(port.journal[1], Write(0x40A6, {0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x81}));

    // Variants without frames refuse before any transfer.
    for (const std::int32_t variant : {0, 1}) {
        tcon.variant = variant;
        port.journal.clear();
        EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_INVALID);
        EXPECT_EQ(tcon.WriteReg(0x02E1, 1), RC_INVALID);
        EXPECT_EQ(tcon.EraseSector(0), RC_INVALID);
        EXPECT_TRUE(port.journal.empty());
    }
}

TEST_F(ScriptedTconTest, RegisterAccessStopsAtTheFirstFailure) {
    // This value must survive the failed reads below, which shows that the output is left alone
    // unless an answer arrives.
    std::uint8_t value = 0x77;
    port.failAt = 1;  // the frame
    EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_AUX);
    EXPECT_EQ(port.transactions, 1);

    port.transactions = 0;
    port.failAt = 3;  // the answer
    EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_AUX);
    EXPECT_EQ(port.transactions, 3);

    port.transactions = 0;
    port.failAt = 0;
    port.statusBytes.assign(400, 0x01);
    EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_TIMEOUT);
    // One frame and 400 status reads make 401.
    EXPECT_EQ(port.transactions, 401);  // no answer read after the timeout
    EXPECT_EQ(value, 0x77);

    port.transactions = 0;
    // A register write sends its data first, so a failure there means that its frame is never
    // sent.
    port.failAt = 1;  // the data of a write
    EXPECT_EQ(tcon.WriteReg(0x03ED, 0x10), RC_AUX);
    EXPECT_EQ(port.transactions, 1);
}

TEST(TconAccessClosed, EveryOperationButOpenAndCloseRefusesWithoutATransfer) {
    ScriptedPort port;
    CTconAccess tcon(port);
    // This variant has frames, so the refusals below come from the closed state and not from the
    // variant.
    tcon.variant = 2;
    std::uint8_t byte = 0;
    std::int32_t inMode = 0;
    std::vector<std::uint8_t> sector(4096);
    const std::uint8_t pair[2] = {0, 0};
    const std::vector<std::pair<const char*, std::function<ResultCode()>>> operations = {
        {"WriteData", [&] { return tcon.WriteData(1, &byte); }},
        {"ReadData", [&] { return tcon.ReadData(1, &byte); }},
        {"WaitReady", [&] { return tcon.WaitReady(3); }},
        {"SendFrame", [&] { return tcon.SendFrame({}); }},
        {"ReadReg", [&] { return tcon.ReadReg(1, byte); }},
        {"WriteReg", [&] { return tcon.WriteReg(1, 1); }},
        {"ProgramSector", [&] { return tcon.ProgramSector(0, sector.data()); }},
        {"ReadSector", [&] { return tcon.ReadSector(0, sector.data()); }},
        {"EraseSector", [&] { return tcon.EraseSector(0); }},
        {"ReadStatusReg1", [&] { return tcon.ReadStatusReg1(byte); }},
        {"ReadStatusReg2", [&] { return tcon.ReadStatusReg2(byte); }},
        {"WriteStatusRegs", [&] { return tcon.WriteStatusRegs(pair); }},
        {"CheckReworkMode", [&] { return tcon.CheckReworkMode(inMode); }},
        {"SetReworkMode", [&] { return tcon.SetReworkMode(); }},
        {"MarkReworkMode", [&] { return tcon.MarkReworkMode(); }},
        {"TurnOffSP", [&] { return tcon.TurnOffSP({}); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(operation(), RC_NOT_OPEN);
    }
    EXPECT_EQ(tcon.WaitReady(0), RC_INVALID);  // the count is tested first
    EXPECT_TRUE(port.journal.empty());
}

}  // namespace

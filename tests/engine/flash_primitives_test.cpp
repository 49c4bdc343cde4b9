/*
 * Checks the bus traffic of the flash operations, call by call. The scripted port logs writes,
 * reads and sleeps in a journal, and the tests compare it with a sequence built from the same
 * helpers. Scripted status bytes stand in for a busy chip and set how long a wait lasts, which
 * pins down the retry limits. Sector transfers run page by page, with the data ahead of the frame
 * when programming and after the wait when reading.
 */
#include <numeric>

#include "engine_fixture.h"

namespace {

using namespace testsupport;
using namespace journal;

// Only the opcode and the address vary; the address goes out high byte first, so 0x4500 becomes
// 0x00, 0x45, 0x00.
std::vector<std::uint8_t> Page(std::uint32_t address, std::uint8_t opcode) {
    return {opcode,
            0x00,
            0xFF,
            static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            0x81};
}

class FlashPrimitivesTest : public ScriptedTconTest {
  protected:
    // The byte values wrap after 255, so piece n of a page starts with the value 16 * n.
    FlashPrimitivesTest() : sector(4096) { std::iota(sector.begin(), sector.end(), 0); }
    std::vector<std::uint8_t> sector;
};

TEST_F(FlashPrimitivesTest, ProgramSectorSendsEachPageDataFirstThenItsFrameAndWait) {
    ASSERT_EQ(tcon.ProgramSector(0x4000, sector.data()), RC_OK);

    std::vector<std::string> expected;
    for (std::uint32_t page = 0; page < 16; ++page) {
        for (std::uint32_t piece = 0; piece < 16; ++piece) {
            // The window address starts over with each page while the source moves on: page 1,
            // piece 2 sends bytes 288 to 303 to 0x40D1.
            const auto from = sector.begin() + page * 256 + piece * 16;
            expected.push_back(Write(0x40B1 + 16 * piece, {from, from + 16}));
        }
        // The data must be in the window before this frame programs it. The sleep follows the
        // status read even when that read already shows idle.
        Append(expected,
               {Write(0x40A6, Page(0x4000 + 256 * page, 0x04)), Read(0x40AD, 1), Sleep(5)});
    }
    EXPECT_EQ(port.journal, expected);
}

TEST_F(FlashPrimitivesTest, ReadSectorSendsEachFrameThenWaitsThenReadsThePage) {
    port.dataByte = 0xC3;
    std::vector<std::uint8_t> buffer(4096, 0);
    ASSERT_EQ(tcon.ReadSector(0x1000, buffer.data()), RC_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(4096, 0xC3));

    std::vector<std::string> expected;
    for (std::uint32_t page = 0; page < 16; ++page) {
        Append(expected,
               {Write(0x40A6, Page(0x1000 + 256 * page, 0x00)), Read(0x40AD, 1), Sleep(5)});
        for (std::uint32_t piece = 0; piece < 16; ++piece) {
            expected.push_back(Read(0x40B1 + 16 * piece, 16));
        }
    }
    EXPECT_EQ(port.journal, expected);
}

TEST_F(FlashPrimitivesTest, SectorLoopsRefuseWhatCannotBeFramed) {
    EXPECT_EQ(tcon.ProgramSector(0x4000, nullptr), RC_NULL);
    EXPECT_EQ(tcon.ReadSector(0x4000, nullptr), RC_NULL);
    // A page size of 0 or -1 would never advance through the sector, and 257 is more than the data
    // window takes. The empty journal shows that the refusal comes before any transfer.
    for (const std::int32_t pageSize : {0, -1, 257}) {
        SCOPED_TRACE(pageSize);
        tcon.pageSize = pageSize;
        EXPECT_EQ(tcon.ProgramSector(0x4000, sector.data()), RC_INVALID);
        EXPECT_EQ(tcon.ReadSector(0x4000, sector.data()), RC_INVALID);
    }
    EXPECT_TRUE(port.journal.empty());
}

TEST_F(FlashPrimitivesTest, ProgramSectorStopsAtTheFirstPageThatTimesOut) {
    // Five pages finish at their first status read; the sixth stays busy for all three.
    port.statusBytes = {0, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(tcon.ProgramSector(0x4000, sector.data()), RC_TIMEOUT);
    // The sixth page lies at 0x4000 + 5 * 256 = 0x4500. Its frame went out before the timeout; the
    // status reads add up to 5 + 3 = 8.
    EXPECT_EQ(port.Count(Write(0x40A6, Page(0x4500, 0x04))), 1);
    EXPECT_EQ(port.Count(Write(0x40A6, Page(0x4600, 0x04))), 0);
    EXPECT_EQ(port.Count(Read(0x40AD, 1)), 8);
}

TEST_F(FlashPrimitivesTest, ReadSectorStopsAtAFailedPiece) {
    std::vector<std::uint8_t> buffer(4096, 0);
    port.failAt = 1 + 2 + 3;  // frame, status, then the third piece of the first page
    EXPECT_EQ(tcon.ReadSector(0x0000, buffer.data()), RC_AUX);
    EXPECT_EQ(port.transactions, 2 + 16);  // the page's pieces all go; the next page does not
}

TEST_F(FlashPrimitivesTest, EraseSectorAllowsNinetyOneStatusReads) {
    // The address goes into the frame as given, not rounded down to the start of its sector.
    ASSERT_EQ(tcon.EraseSector(0x00A123), RC_OK);
    EXPECT_EQ(port.journal,
              (std::vector<std::string>{Write(0x40A6, {0x09, 0x00, 0x00, 0x00, 0xA1, 0x23, 0x81}),
                                        Read(0x40AD, 1), Sleep(5)}));

    // After 90 busy answers the used-up script shows idle, so the 91st and last permitted read
    // succeeds. One more busy answer uses up the limit.
    port.statusBytes.assign(90, 0x01);
    EXPECT_EQ(tcon.EraseSector(0x4000), RC_OK);
    port.statusBytes.assign(91, 0x01);
    port.journal.clear();
    EXPECT_EQ(tcon.EraseSector(0x4000), RC_TIMEOUT);
    EXPECT_EQ(port.Count(Read(0x40AD, 1)), 91);
}

TEST_F(FlashPrimitivesTest, StatusRegisterReadsUseTheirOwnOpcodes) {
    std::uint8_t value = 0;
    port.dataByte = 0x9C;
    ASSERT_EQ(tcon.ReadStatusReg1(value), RC_OK);
    EXPECT_EQ(value, 0x9C);
    EXPECT_EQ(port.journal,
              (std::vector<std::string>{Write(0x40A6, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}),
                                        Read(0x40AD, 1), Sleep(5), Read(0x40B1, 1)}));
    port.journal.clear();
    ASSERT_EQ(tcon.ReadStatusReg2(value), RC_OK);
    EXPECT_EQ(port.journal.front(), Write(0x40A6, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}));
}

TEST_F(FlashPrimitivesTest, WriteStatusRegsWaitsForIdleBetweenItsDataAndItsFrame) {
    const std::uint8_t pair[2] = {0x80, 0x02};
    ASSERT_EQ(tcon.WriteStatusRegs(pair), RC_OK);
    EXPECT_EQ(port.journal,
              (std::vector<std::string>{Write(0x40B1, {0x80, 0x02}), Read(0x40AD, 1), Sleep(5),
                                        Write(0x40A6, {0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x81}),
                                        Read(0x40AD, 1), Sleep(5)}));

    // Four hundred status reads before the frame, six after it.
    auto busyThenIdleThenBusy = [](int after) {
        // The 400th read is the last one the first wait allows, and it shows idle. Of the second
        // wait's six reads, six busy ones time out, while five leave the last to find the chip
        // idle.
        std::deque<std::uint8_t> bytes(399, 0x01);
        bytes.push_back(0x00);
        bytes.insert(bytes.end(), after, 0x01);
        return bytes;
    };
    port.statusBytes = busyThenIdleThenBusy(6);
    EXPECT_EQ(tcon.WriteStatusRegs(pair), RC_TIMEOUT);
    port.statusBytes = busyThenIdleThenBusy(5);
    EXPECT_EQ(tcon.WriteStatusRegs(pair), RC_OK);
}

}  // namespace

// The mailbox itself: which frames the TCON takes, how long it stays busy, what it ignores, and
// the DPCD bytes around it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/panel_fixture.h"

namespace tcon_sim::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;

// Every kind busy for a different number of reads, so a count shows which kind the TCON took.
BusyReads DistinctBusyReads() {
    // No kind is zero, so a frame that is taken also shows busy on the next status read.
    BusyReads busy;
    busy.registerAccess = 3;
    busy.flashRead = 4;
    busy.statusRead = 5;
    busy.program = 6;
    busy.statusWrite = 7;
    busy.erase = 8;
    return busy;
}

struct MalformedCase {
    std::string name;
    FrameBytes frame;
};

class MalformedFrameTest : public PanelTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedFrameTest, ChangesNothingAndLeavesMailboxIdle) {
    config_.busyReads = DistinctBusyReads();
    auto& tcon = ReworkTcon();
    const std::vector<std::uint8_t> window(256, 0x5A);
    tcon.WriteData(window);
    tcon.SendRaw(GetParam().frame);
    // Read straight after sending, without waiting: had the frame been taken, its nonzero busy
    // count would show here. Rework mode is on, so a closed gate cannot be the reason why nothing
    // happened.
    EXPECT_EQ(tcon.ReadMailboxStatus(), 0x00);
    EXPECT_THAT(tcon.ReadData(256), ElementsAreArray(window));
    EXPECT_THAT(FlashNow(0, 64 * 1024), Each(0x00));
}

// A row holds seven bytes: opcode, two length bytes with the high one first, three address bytes
// and the trailer 0x81. The length is stored minus one, so 0x01 0x00 means 257 bytes, one more
// than the 256-byte window holds, and 0x00 0x01 means two, which a status read refuses. Length
// limits depend on the opcode: a register write of one byte is refused, while BusyReadsTest sends
// one of three that is taken.
INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedFrameTest,
    ::testing::Values(
        MalformedCase{"BadTrailer", {0x09, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80}},
        MalformedCase{"UnknownOpcode", {0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x81}},
        MalformedCase{"LengthFieldTooWide", {0x09, 0x02, 0x00, 0x00, 0x10, 0x00, 0x81}},
        MalformedCase{"ReadPastWindow", {0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x81}},
        MalformedCase{"ProgramPastWindow", {0x04, 0x01, 0x00, 0x00, 0x10, 0x00, 0x81}},
        MalformedCase{"StatusReadOfTwo", {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x81}},
        MalformedCase{"StatusWriteOfThree", {0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x81}},
        MalformedCase{"RegisterReadOfTwo", {0x0C, 0x00, 0x01, 0x00, 0x02, 0xE1, 0x81}},
        MalformedCase{"RegisterWriteOfOne", {0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}}),
    [](const auto& info) { return info.param.name; });

// The expected count repeats the DistinctBusyReads value of the kind the opcode belongs to, so the
// two must be changed together. Register reads and writes share 3, and reads of both status
// registers share 5.
struct BusyCase {
    std::string name;
    Opcode opcode;
    std::uint32_t length;
    std::uint32_t expected;
};

class BusyReadsTest : public PanelTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyReadsTest, BusyForTheReadsConfiguredForTheKind) {
    config_.busyReads = DistinctBusyReads();
    auto& tcon = ReworkTcon();
    tcon.Send(GetParam().opcode, GetParam().length, 0x1000);
    EXPECT_EQ(tcon.WaitIdle(), GetParam().expected);
    EXPECT_EQ(tcon.ReadMailboxStatus(), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BusyReadsTest,
                         ::testing::Values(BusyCase{"RegisterRead", Opcode::kRegisterRead, 1, 3},
                                           BusyCase{"RegisterWrite", Opcode::kRegisterWrite, 3, 3},
                                           BusyCase{"FlashRead", Opcode::kFlashRead, 16, 4},
                                           BusyCase{"Status1Read", Opcode::kReadStatus1, 1, 5},
                                           BusyCase{"Status2Read", Opcode::kReadStatus2, 1, 5},
                                           BusyCase{"Program", Opcode::kPageProgram, 16, 6},
                                           BusyCase{"StatusWrite", Opcode::kWriteStatus, 2, 7},
                                           BusyCase{"Erase", Opcode::kSectorErase, 1, 8}),
                         [](const auto& info) { return info.param.name; });

// The tools give up after a fixed number of status reads per kind; a panel left at its defaults
// must finish inside each of them, or every tool test would time out.
TEST_F(PanelTest, DefaultBusyTimesFitInsideTheToolsWaits) {
    struct Limit {
        Opcode opcode;
        std::uint32_t length;
        std::uint32_t statusReads;
    };
    const Limit limits[] = {
        {Opcode::kRegisterRead, 1, 400}, {Opcode::kRegisterWrite, 3, 400},
        {Opcode::kFlashRead, 256, 400},  {Opcode::kReadStatus1, 1, 16},
        {Opcode::kPageProgram, 256, 2},  {Opcode::kWriteStatus, 2, 6},
        {Opcode::kSectorErase, 1, 91},
    };
    auto& tcon = ReworkTcon();
    // The commands share one panel, so the wait must finish before the next Send, or that frame
    // would be dropped as busy. A page program allows two reads, so at most one may show busy
    // before the idle one.
    for (const Limit& limit : limits) {
        tcon.Send(limit.opcode, limit.length, 0);
        // The read that finally shows idle counts as one of the tool's reads.
        EXPECT_LT(tcon.WaitIdle(), limit.statusReads)
            << "opcode " << static_cast<int>(limit.opcode);
    }
}

TEST_F(PanelTest, FrameWhileBusyIsDropped) {
    config_.busyReads.erase = 3;
    auto& tcon = ReworkTcon();
    tcon.Send(Opcode::kSectorErase, 1, 0x1000);
    tcon.Send(Opcode::kSectorErase, 1, 0x2000);
    // Three reads, not six: the second erase was neither queued nor allowed to restart the count.
    EXPECT_EQ(tcon.WaitIdle(), 3u);
    EXPECT_THAT(FlashNow(0x1000, 4096), Each(0xFF));
    EXPECT_THAT(FlashNow(0x2000, 4096), Each(0x00));

    tcon.Send(Opcode::kSectorErase, 1, 0x2000);
    tcon.WaitIdle();
    EXPECT_THAT(FlashNow(0x2000, 4096), Each(0xFF));
}

TEST_F(PanelTest, DataWindowIsByteAddressedStorage) {
    auto& tcon = Tcon();
    std::vector<std::uint8_t> window(256);
    // Values fall from 255 at offset 0 to 0 at offset 255, so offset 250 holds 5 and offset 7
    // holds 248. The ten-byte read from offset 250 below runs four bytes past the window, where
    // storage is still zero.
    for (std::size_t i = 0; i < window.size(); ++i) {
        window[i] = static_cast<std::uint8_t>(255 - i);
    }
    tcon.WriteData(window);
    // Pieces that do not line up with the 16-byte steps the writes used.
    EXPECT_THAT(tcon.ReadData(10, 250), ElementsAreArray({5, 4, 3, 2, 1, 0, 0, 0, 0, 0}));
    EXPECT_THAT(tcon.ReadData(3, 7), ElementsAreArray({248, 247, 246}));
    tcon.WriteData(std::vector<std::uint8_t>{0xAB}, 100);
    EXPECT_EQ(tcon.ReadData(1, 100)[0], 0xAB);
    EXPECT_EQ(tcon.ReadMailboxStatus(), 0x00);
    EXPECT_THAT(FlashNow(0, 64 * 1024), Each(0x00));
}

TEST_F(PanelTest, OnlyASevenByteWriteAtTheWindowIsAFrame) {
    config_.busyReads.erase = 1;
    auto& tcon = ReworkTcon();
    const auto frame = EncodeFrame({Opcode::kSectorErase, 1, 0x1000});
    // The seven bytes form a valid erase of 0x1000, so what keeps the writes below from acting is
    // their size or start address: eight bytes, then six at the next address, then six at the
    // window.
    std::vector<std::uint8_t> longer(frame.begin(), frame.end());
    longer.push_back(0x00);
    port_->Write(kCommandWindow, longer);
    port_->Write(kCommandWindow + 1, std::span(frame).first(6));
    port_->Write(kCommandWindow, std::span(frame).first(6));
    EXPECT_EQ(tcon.ReadMailboxStatus(), 0x00);
    EXPECT_THAT(FlashNow(0x1000, 4096), Each(0x00));
}

TEST_F(PanelTest, OtherDpcdBytesAreStorageStartingAtZero) {
    config_.dpcdRevision = 0x12;
    // Called for its side effect: it powers the panel on and fills port_, which is an empty
    // optional until then.
    Tcon();
    std::uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    port_->Read(kDpcdRevisionAddress, bytes);
    EXPECT_THAT(bytes, ElementsAreArray({0x12, 0x00, 0x00, 0x00}));
    const std::uint8_t written[] = {0x11, 0x22};
    // 0xFFFFE and 0xFFFFF are the last two addresses of the 20-bit AUX space. The read starts one
    // byte earlier to show that the byte before them was left at zero.
    port_->Write(0xFFFFE, written);
    port_->Read(0xFFFFD, std::span(bytes).first(3));
    EXPECT_THAT(std::span(bytes).first(3), ElementsAreArray({0x00, 0x11, 0x22}));
}

}  // namespace
}  // namespace tcon_sim::testing

// The chip access object's record of its latest failure: the operation that failed, where, its
// result and the AUX layer's code; and the fresh start of the operation after it.
#include <functional>
#include <ostream>

#include "engine_fixture.h"

namespace {

using testsupport::ScriptedPort;

const std::vector<std::uint8_t> kSector(4096, 0xA5);

ResultCode WriteSelect(CTconAccess& tcon) {
    return tcon.WriteReg(0x0355, 0xF5);
}
ResultCode ReadSpStatus(CTconAccess& tcon) {
    std::uint8_t value = 0;
    return tcon.ReadReg(0x32F6, value);
}
ResultCode EraseCode(CTconAccess& tcon) {
    return tcon.EraseSector(0x4000);
}
ResultCode EraseVersionSector(CTconAccess& tcon) {
    return tcon.EraseSector(0xA000);
}
ResultCode ProgramSecondSector(CTconAccess& tcon) {
    return tcon.ProgramSector(0x5000, kSector.data());
}
ResultCode WritePage(CTconAccess& tcon) {
    return tcon.WriteData(256, kSector.data());
}
ResultCode ReadStatus2(CTconAccess& tcon) {
    std::uint8_t value = 0;
    return tcon.ReadStatusReg2(value);
}
ResultCode QueryReworkMode(CTconAccess& tcon) {
    std::int32_t inMode = 0;
    return tcon.CheckReworkMode(inMode);
}
ResultCode RequestReworkMode(CTconAccess& tcon) {
    return tcon.SetReworkMode();
}

struct FailureCase {
    const char* name;
    ResultCode (*operation)(CTconAccess&);
    // The port's faults: transaction number (1-based) and the layer's code it fails with.
    std::map<int, std::int32_t> failures;
    int busyReads;  // status reads that show the TCON busy
    TconFailure expected;
    const char* line;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

using Op = TconOperation;

const FailureCase kCases[] = {
    {"register_write_data",
     WriteSelect,
     {{1, 5}},
     0,
     {Op::kWriteReg, 0x0355, RC_AUX, 5},
     "WriteReg 0x0355: RC_AUX (5), AUX layer code 5"},
    {"register_read_answer",
     ReadSpStatus,
     {{3, 6}},
     0,
     {Op::kReadReg, 0x32F6, RC_AUX, 6},
     "ReadReg 0x32F6: RC_AUX (5), AUX layer code 6"},
    {"erase_frame",
     EraseCode,
     {{1, 6}},
     0,
     {Op::kEraseSector, 0x4000, RC_AUX, 6},
     "EraseSector 0x004000: RC_AUX (5), AUX layer code 6"},
    // A timeout is no failure of the channel: the layer's code stays 0.
    {"erase_stays_busy",
     EraseVersionSector,
     {},
     91,
     {Op::kEraseSector, 0xA000, RC_TIMEOUT, 0},
     "EraseSector 0x00A000: RC_TIMEOUT (7)"},
    // Transaction 20 is the second piece of the second page.
    {"program_piece",
     ProgramSecondSector,
     {{20, 4}},
     0,
     {Op::kProgramSector, 0x5000, RC_AUX, 4},
     "ProgramSector 0x005000: RC_AUX (5), AUX layer code 4"},
    // The pieces all go; the code is the one of the latest piece that failed.
    {"data_window_pieces",
     WritePage,
     {{3, 6}, {9, 5}},
     0,
     {Op::kWriteData, 0x40B1, RC_AUX, 5},
     "WriteData 0x040B1: RC_AUX (5), AUX layer code 5"},
    {"status_register_two",
     ReadStatus2,
     {{3, 6}},
     0,
     {Op::kReadStatusReg2, 0, RC_AUX, 6},
     "ReadStatusReg2: RC_AUX (5), AUX layer code 6"},
    // The rework-mode steps name the access inside them that failed ...
    {"rework_query_command_write",
     QueryReworkMode,
     {{4, 6}},
     0,
     {Op::kWriteReg, 0x0354, RC_AUX, 6},
     "WriteReg 0x0354: RC_AUX (5), AUX layer code 6"},
    {"rework_query_revision_read",
     QueryReworkMode,
     {{7, 2}},
     0,
     {Op::kTransferRead, 0x00000, RC_AUX, 2},
     "Transfer read 0x00000: RC_AUX (5), AUX layer code 2"},
    // ... and only a failure of their own names the step.
    {"rework_never_acknowledged",
     RequestReworkMode,
     {},
     0,
     {Op::kSetReworkMode, 0, RC_TIMEOUT, 0},
     "SetReworkMode: RC_TIMEOUT (7)"},
};

class FailureRecord : public ScriptedTconTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRecord, NamesTheOperationWhereAndBothCodesAndTheNextOperationStartsAfresh) {
    const FailureCase& c = GetParam();
    port.failures = c.failures;
    port.statusBytes.assign(c.busyReads, 0x01);
    port.registerValues[0x0356] = {0x00};  // rework mode never acknowledged

    EXPECT_EQ(c.operation(tcon), c.expected.result);
    EXPECT_EQ(tcon.LastFailure(), c.expected);
    EXPECT_EQ(Describe(tcon.LastFailure()), c.line);
    EXPECT_EQ(tcon.LastGpuError(), c.expected.gpuError);

    port.failures.clear();
    std::uint8_t value = 0;
    ASSERT_EQ(tcon.ReadReg(0x02E1, value), RC_OK) << tcon.LastFailure();
    EXPECT_EQ(tcon.LastFailure(), TconFailure{});
    EXPECT_EQ(Describe(tcon.LastFailure()), "no failure");
}

INSTANTIATE_TEST_SUITE_P(TconAccess, FailureRecord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TconAccessFailure, OpenKeepsTheLayersCodeAndCloseForgetsTheFailure) {
    ScriptedPort port;
    CTconAccess tcon(port);
    std::uint8_t value = 0;
    EXPECT_EQ(tcon.ReadReg(0x02E1, value), RC_NOT_OPEN);
    EXPECT_EQ(Describe(tcon.LastFailure()), "ReadReg 0x02E1: RC_NOT_OPEN (6)");

    port.initResult = 3;
    EXPECT_EQ(tcon.Open(), RC_AUX);
    EXPECT_EQ(tcon.LastFailure(), (TconFailure{TconOperation::kOpen, 0, RC_AUX, 3}));

    port.initResult = 0;
    ASSERT_EQ(tcon.Open(), RC_OK);
    port.failAt = 1;
    EXPECT_EQ(tcon.EraseSector(0x4000), RC_AUX);
    tcon.Close();
    EXPECT_EQ(tcon.LastFailure(), TconFailure{});
    EXPECT_EQ(tcon.LastGpuError(), 0);
}

}  // namespace

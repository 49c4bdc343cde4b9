// The cut plan finds the calls where a pass changes the flash or its protection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cut_plan.h"

namespace power_cut {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::SizeIs;

std::vector<std::uint32_t> Calls(const std::vector<CutPoint>& plan) {
    std::vector<std::uint32_t> calls;
    for (const CutPoint& cut : plan) {
        calls.push_back(cut.call);
    }
    return calls;
}

// A short pass: lift, erase two sectors, program one page of each, read them back, restore.
const std::vector<std::string> kPass = {
    "R 00000 1 14 ok",                    // 1
    "W 040A6 7 01 00 00 00 00 00 81 ok",  // 2 status read
    "R 040AD 1 00 ok",                    // 3
    "W 040B1 2 00 02 ok",                 // 4
    "W 040A6 7 05 00 01 00 00 00 81 ok",  // 5 status write
    "R 040AD 1 00 ok",                    // 6
    "W 040A6 7 09 00 00 00 00 00 81 ok",  // 7 erase 0x0000
    "R 040AD 1 01 ok",                    // 8
    "W 040A6 7 09 00 00 00 10 00 81 ok",  // 9 erase 0x1000
    "R 040AD 1 00 ok",                    // 10
    "W 040A6 7 04 00 FF 00 00 00 81 ok",  // 11 program 0x0000
    "R 040AD 1 00 ok",                    // 12
    "W 040A6 7 04 00 FF 00 10 00 81 ok",  // 13 program 0x1000
    "R 040AD 1 00 ok",                    // 14
    "W 040A6 7 00 00 FF 00 00 00 81 ok",  // 15 read 0x0000
    "R 040AD 1 00 ok",                    // 16
    "W 040A6 7 00 00 FF 00 10 00 81 ok",  // 17 read 0x1000
    "R 040AD 1 00 ok",                    // 18
    "W 040A6 7 05 00 01 00 00 00 81 ok",  // 19 status write
    "R 040AD 1 00 ok",                    // 20
};

TEST(CutPlan, BoundariesOnlyWhenNothingIsLeftToSample) {
    EXPECT_THAT(Calls(PlanCuts(kPass, 1, 0)),
                ElementsAre(1, 5, 6, 7, 9, 10, 11, 13, 14, 18, 19, 20));
}

TEST(CutPlan, SampleTopsUpToTheTotalAndDependsOnlyOnTheSeed) {
    const auto plan = PlanCuts(kPass, 7, 16);
    EXPECT_THAT(plan, SizeIs(16));
    EXPECT_THAT(Calls(plan), IsSupersetOf({1, 5, 6, 7, 9, 10, 11, 13, 14, 18, 19, 20}));
    EXPECT_EQ(Calls(PlanCuts(kPass, 7, 16)), Calls(plan));
    EXPECT_THAT(PlanCuts(kPass, 7, 100), SizeIs(kPass.size()));
}

}  // namespace
}  // namespace power_cut

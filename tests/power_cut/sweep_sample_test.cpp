// A sweep cut down for a slow build still tries a fixed set of its own cases, and a share that is
// not a whole percentage below 100 never shrinks a sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "sweep_sample.h"

namespace {

class SweepSampleTest : public ::testing::Test {
  protected:
    void SetUp() override { saved = platform::GetEnv("PANEL_SWEEP_PERCENT"); }
    void TearDown() override {
        if (saved) {
            platform::SetEnv("PANEL_SWEEP_PERCENT", *saved);
        } else {
            platform::UnsetEnv("PANEL_SWEEP_PERCENT");
        }
    }

    static std::vector<int> Cases() {
        std::vector<int> cases(50);
        std::iota(cases.begin(), cases.end(), 1);
        return cases;
    }

    std::optional<std::string> saved;
};

TEST_F(SweepSampleTest, AShareGivesTheSameOrderedSubsetEveryTime) {
    platform::SetEnv("PANEL_SWEEP_PERCENT", "15");
    const auto first = test_support::SampleOfSweep(Cases(), 42);
    ASSERT_EQ(first.size(), 8u);  // 7.5 cases, rounded up
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_EQ(test_support::SampleOfSweep(Cases(), 42), first);
    for (const int c : first) {
        EXPECT_TRUE(c >= 1 && c <= 50) << c;
    }
    EXPECT_EQ(test_support::SampleOfSweep(std::vector<int>{3, 4}, 42).size(), 1u);
}

TEST_F(SweepSampleTest, WithoutAUsableShareTheWholeSweepRuns) {
    platform::UnsetEnv("PANEL_SWEEP_PERCENT");
    EXPECT_EQ(test_support::SampleOfSweep(Cases(), 42), Cases());
    for (const char* text : {"", "0", "100", "250", "-3", "ten", "12x", " 5"}) {
        SCOPED_TRACE(std::string("PANEL_SWEEP_PERCENT=\"") + text + "\"");
        platform::SetEnv("PANEL_SWEEP_PERCENT", text);
        EXPECT_EQ(test_support::SampleOfSweep(Cases(), 42), Cases());
    }
}

}  // namespace

// Every AUX call of a full rework made to fail, alone or with every call after it: the tool must
// record "Rework Fail" or nothing, never "Rework Pass" unless the flash holds both images, and a
// clean run afterwards must leave the flash holding them. The calls swept are every one near the
// start and the end and around the phase boundaries of the clean run, and a seeded random sample
// of the rest; pauses are not waited for.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/resources.h"
#include "platform/sleep.h"
#include "sim/sample_images.h"
#include "sweep_panel.h"
#include "sweep_sample.h"
#include "tavik_driver.h"

namespace {

std::vector<std::uint8_t> CarriedImages() {
    std::vector<std::uint8_t> images(0xC000, 0x00);
    for (const auto& [id, at, length] : {std::tuple{168, 0x0000, 0x4000}, {169, 0x4000, 0x8000}}) {
        const auto resource = platform::FindResourceBytes(L"REWORK", id);
        if (resource) {
            std::copy_n(resource->data, std::min<std::size_t>(resource->size, length),
                        images.begin() + at);
        }
    }
    return images;
}

// The sweep runs in parts (index, count), which ctest runs side by side, so that each test stays
// well inside its timeout on a busy machine.
class TavikFaultSweep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        previousSleep = platform::ReplaceSleepForTesting([](std::uint32_t) {});
    }
    void TearDown() override { platform::ReplaceSleepForTesting(previousSleep); }

    bool FlashHoldsImages() { return panel.Flash(0, 0xC000) == images; }

    platform::SleepFunction previousSleep;
    faults::SweepPanel panel;
    const std::vector<std::uint8_t> images = CarriedImages();
};

const std::string kPass = "Rework Pass\r\nFirmware version : 0x000134\r\n";
const std::string kSkip = "Rework Skip - Lastest Firmware\r\nFirmware version : 0x000013\r\n";

constexpr int kParts = 3;

TEST_P(TavikFaultSweep, NoFailedCallIsRecordedAsAPassAndACleanRunRecovers) {
    const faults::TavikRun clean = faults::RunTavik();
    ASSERT_EQ(clean.result, kPass);
    ASSERT_TRUE(FlashHoldsImages());

    // The phases of the rework, measured from their shares of the clean run: rework mode and
    // version, SP off and protection, then erase, write and read-back of each image.
    std::vector<std::uint64_t> boundaries;
    for (int eighth = 1; eighth < 8; ++eighth) {
        boundaries.push_back(clean.calls * static_cast<std::uint64_t>(eighth) / 8);
    }
    const auto swept = test_support::SampleOfSweep(
        faults::SampleIndexes(clean.calls, boundaries, 600, 20261214), 20261214);
    const auto indexes = test_support::PartOfSweep(swept, GetParam(), kParts);
    std::printf("rework: %zu of the %zu calls swept of %llu, alone and with every later call\n",
                indexes.size(), swept.size(), static_cast<unsigned long long>(clean.calls));
    for (const std::uint64_t n : indexes) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(faults::Describe(n, alone));
            panel.Reset();
            panel.SetFaults(faults::FailingCalls(n, alone));
            const faults::TavikRun failed = faults::RunTavik();
            if (failed.result.starts_with("Rework Pass")) {
                EXPECT_TRUE(FlashHoldsImages()) << "a pass recorded over a flash that differs";
            } else {
                EXPECT_TRUE(failed.result.empty() || failed.result.starts_with("Rework Fail"))
                    << failed.result;
                // Put back, or the journal stays where the put-back itself failed; a failed
                // rework that could not put back erases its version sector as before.
                if (!panel.HasJournal()) {
                    EXPECT_EQ(panel.Flash(0, 0x10000), tcon_sim::MakeFactoryFlash())
                        << "a changed flash and no journal";
                }
            }

            panel.SetFaults({});
            const faults::TavikRun again = faults::RunTavik();
            EXPECT_TRUE(again.result == kPass || again.result == kSkip) << again.result;
            EXPECT_TRUE(FlashHoldsImages())
                << "after " << failed.result << " then " << again.result;
            if (HasFailure()) {
                return;  // one index's trail is enough to read
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rework, TavikFaultSweep, ::testing::Range(0, kParts),
                         [](const auto& info) {
                             return test_support::PartName("Sweep", info.param, kParts);
                         });

}  // namespace

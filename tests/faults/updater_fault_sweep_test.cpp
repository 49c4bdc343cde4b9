// Every AUX call of the updater's passes made to fail, alone or with every call after it: the
// task must end with the code of the step that failed, report the layer's error, and a clean run
// afterwards must leave the flash holding the image. A short pass is swept call by call; a full
// sweep of the updates would take too long for every build, so for them the calls swept are every
// one near the start and the end of the pass and around each step it logs (preparation, the first
// and last sector of each phase, the restore), and a seeded random sample of the rest. Pauses are
// not waited for.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include <string>

#include "platform/sleep.h"
#include "recording_updater.h"
#include "sim/sample_images.h"
#include "sweep_panel.h"
#include "sweep_sample.h"

namespace {

using faults::TaskRun;

struct Pass {
    const char* name;
    std::uint16_t command;
    std::int32_t kind;
    std::vector<std::uint8_t> image;
    std::uint32_t flashBase;
};

Pass ConfigUpdate() {
    return {"ConfigurationUpdate", CMD_FILE | CMD_CFG, vec_cfg,
            tcon_sim::MakeConfigImage(tcon_sim::kConfigImageSize, {0x01, 0x03}), 0x0000};
}

Pass CodeUpdate() {
    return {"CodeUpdateOfTwelveSectors", CMD_FILE | CMD_FW, vec_code,
            tcon_sim::MakeCodeImage(0xC000, 0x0134), 0x4000};
}

Pass VersionCheck() {
    return {"VersionCheck", CMD_VERSION, vec_cfg, {}, 0};
}

// What the pass must end with when AUX call `n` fails. Everything before the update reads the
// flash's status register is the way into rework mode, whose failures the update reports as
// such; any other failed call is a failed transfer.
ResultCode ExpectedResult(const TaskRun& clean, std::uint64_t n) {
    for (const auto& line : clean.log) {
        if (line.text == L" Read status register-1.\n") {
            return n <= line.callsBefore ? RC_REWORK_MODE : RC_AUX;
        }
    }
    return RC_AUX;
}

// The longer passes are swept in parts, which ctest runs side by side, so that each test stays
// well inside its timeout on a busy machine.
struct SweepPart {
    Pass (*make)();
    int index;
    int parts;
    bool throughAmd = false;  // a notebook with AMD graphics alone, through AMD's display library
};

// No Intel GPU; the panel on an AMD GPU behind an external monitor.
nlohmann::json AmdNotebook() {
    return {{"adapters", nlohmann::json::array()},
            {"amd", {{"adapters", nlohmann::json::parse(R"([["external-dp", "panel"]])")}}}};
}

class UpdaterFaultSweep : public ::testing::TestWithParam<SweepPart> {
  protected:
    void SetUp() override {
        previousSleep = platform::ReplaceSleepForTesting([](std::uint32_t) {});
        if (GetParam().throughAmd) {
            panel.UseNotebook(AmdNotebook());
        }
    }
    void TearDown() override { platform::ReplaceSleepForTesting(previousSleep); }

    TaskRun Run(const Pass& pass) {
        return faults::RunUpdaterTask(pass.command, pass.kind, pass.image);
    }

    void ExpectFlashHoldsImage(const Pass& pass) {
        if (!pass.image.empty()) {
            EXPECT_EQ(panel.Flash(pass.flashBase, pass.image.size()), pass.image);
        }
    }

    platform::SleepFunction previousSleep;
    faults::SweepPanel panel;
};

TEST_P(UpdaterFaultSweep, EveryFailedCallEndsWithItsStepsCodeAndACleanRunRecovers) {
    const Pass pass = GetParam().make();
    panel.SetFaults({{"trace", "trace.txt"}});
    const TaskRun clean = Run(pass);
    ASSERT_EQ(clean.result, RC_OK) << faults::FirstFailure(clean);
    ExpectFlashHoldsImage(pass);
    // The panel's EDID is read over I2C where the runtime can: a read that fails leaves the
    // identity without it, and the pass goes on, as it does where no EDID can be read at all.
    std::set<std::uint64_t> edidCalls;
    {
        std::ifstream trace(panel.Folder() / "trace.txt");
        std::uint64_t call = 0;
        for (std::string line; std::getline(trace, line);) {
            ++call;
            if (line.find(" i2c") != std::string::npos) {
                edidCalls.insert(call);
            }
        }
    }
    panel.SetFaults({});

    std::vector<std::uint64_t> steps;
    for (const auto& line : clean.log) {
        steps.push_back(line.callsBefore + 1);
    }
    const auto swept = test_support::SampleOfSweep(
        faults::SampleIndexes(clean.calls, steps, 600, 20261214), 20261214);
    const auto indexes = test_support::PartOfSweep(swept, GetParam().index, GetParam().parts);
    std::printf("%s: %zu of the %zu calls swept of %llu, alone and with every later call\n",
                pass.name, indexes.size(), swept.size(),
                static_cast<unsigned long long>(clean.calls));
    for (const std::uint64_t n : indexes) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(faults::Describe(n, alone));
            panel.Reset();
            panel.SetFaults(faults::FailingCalls(n, alone));
            const TaskRun failed = Run(pass);
            if (alone && edidCalls.count(n) != 0) {
                EXPECT_EQ(failed.result, RC_OK) << faults::FirstFailure(failed);
                ExpectFlashHoldsImage(pass);
                EXPECT_FALSE(panel.HasJournal());
                continue;
            }
            EXPECT_EQ(failed.result, ExpectedResult(clean, n)) << faults::FirstFailure(failed);
            ASSERT_FALSE(failed.errors.empty());
            EXPECT_EQ(failed.errors.front().code, RC_AUX) << faults::FirstFailure(failed);
            EXPECT_NE(failed.errors.front().gpuError, 0) << faults::FirstFailure(failed);
            // Never a half-written flash without a journal: put back, or the journal stays
            // where the put-back itself failed.
            if (!pass.image.empty() && !panel.HasJournal()) {
                EXPECT_EQ(panel.Flash(0, 0x10000), tcon_sim::MakeFactoryFlash())
                    << "a changed flash and no journal";
            }

            panel.SetFaults({});
            const TaskRun again = Run(pass);
            EXPECT_EQ(again.result, RC_OK) << faults::FirstFailure(again);
            ExpectFlashHoldsImage(pass);
            EXPECT_FALSE(panel.HasJournal()) << "a journal after the panel was verified";
            if (HasFailure()) {
                return;  // one index's trail is enough to read
            }
        }
    }
}

std::vector<SweepPart> AllParts() {
    std::vector<SweepPart> all;
    for (const auto& [make, parts] :
         {std::pair{&ConfigUpdate, 2}, {&CodeUpdate, 4}, {&VersionCheck, 1}}) {
        for (int i = 0; i < parts; ++i) {
            all.push_back({make, i, parts});
        }
    }
    // Once through AMD's library: its results and AUX status must fail a pass the same way.
    for (int i = 0; i < 2; ++i) {
        all.push_back({&ConfigUpdate, i, 2, true});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Passes, UpdaterFaultSweep, ::testing::ValuesIn(AllParts()),
                         [](const auto& info) {
                             return std::string(info.param.throughAmd ? "ThroughAmd" : "") +
                                    test_support::PartName(info.param.make().name, info.param.index,
                                                           info.param.parts);
                         });

}  // namespace

// A station loses power in the middle of a pass; the operator runs `tconctl recover`, or the tool
// again. The recover must leave the flash and the status registers as first read (or the pass
// complete, where it had verified), the tool again the whole image; both protected as first
// read, and no journal waiting afterwards, whatever call the power failed at.
//
// A full sweep over every call of a pass would take hours (each run takes seconds), so each
// scenario is cut at the calls where the flash or its protection changes state, found from the
// trace of a clean pass (see PlanCuts), plus a sample of the others drawn from a fixed seed:
// 16 calls of each update, 23 of the rework and 21 of tconctl's restore and update. The calls of a
// scenario are dealt round-robin to a few tests, which ctest runs in parallel, so each stays well
// inside the per-test timeout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cut_plan.h"
#include "fresh_panel.h"
#include "sim/power_cut.h"
#include "sweep_sample.h"
#include "zelvo_run.h"

namespace power_cut {
namespace {

using ::testing::StartsWith;

constexpr std::uint32_t kSeed = 20240611;

// As panels leave the factory: older firmware, protected, not in rework mode, so that a pass
// also goes through entering rework mode and lifting and restoring the protection. The flash
// never reads busy: a command changes the flash file when it is sent, so busy polls would only
// add their pauses to every run.
const nlohmann::json kFactoryPanel = {
    {"rework_mode", false},
    {"status_reg1", 0x1C},
    {"status_reg2", 0x02},
    {"busy_reads", {{"flash_read", 0}, {"program", 0}, {"status_write", 0}, {"erase", 0}}}};

Bytes FactoryFlash() {
    return ReadBytes(SampleFolder() / "factory.flash.bin");
}

// The image and the 0xFF fill of its last sector.
Bytes Filled(Bytes image, std::size_t size) {
    image.resize(size, 0xFF);
    return image;
}

Scenario CodeUpdate() {
    const Bytes image = CodeImage(49152, 0x0140);  // twelve sectors
    return {.name = "code update",
            .flash = FactoryFlash(),
            .panelKeys = kFactoryPanel,
            .program = "zelvo",
            .arguments = {"/f", "code.vec"},
            .imageFile = "code.vec",
            .imageBytes = image,
            .copyFile = "",
            .copyBytes = {},
            .regionStart = 0x4000,
            .region = image};
}

Scenario ConfigurationUpdate() {
    const Bytes image = ConfigImage(0x3FFF, 0x07, 0x08);  // the longest accepted
    return {.name = "configuration update",
            .flash = FactoryFlash(),
            .panelKeys = kFactoryPanel,
            .program = "zelvo",
            .arguments = {"/cfg", "/f", "cfg.vec"},
            .imageFile = "cfg.vec",
            .imageBytes = image,
            .copyFile = "",
            .copyBytes = {},
            .regionStart = 0x0000,
            .region = Filled(image, 0x4000)};
}

// Both carried images, configuration then code, rewrite 0x0000 to 0xBFFF.
Scenario Rework() {
    Bytes images = ReadBytes(SampleFolder() / "rework_config.bin");
    const Bytes code = ReadBytes(SampleFolder() / "rework_code.bin");
    images.insert(images.end(), code.begin(), code.end());
    return {.name = "rework",
            .flash = FactoryFlash(),
            .panelKeys = kFactoryPanel,
            .program = "tavik",
            .arguments = {},
            .imageFile = "",
            .imageBytes = {},
            .copyFile = "",
            .copyBytes = {},
            .regionStart = 0x0000,
            .region = images,
            .recordsResult = true};
}

// tconctl's passes: a dump of two sectors of the code region written back, and an image. Each
// sector is erased, programmed and read back before the next, so every sector adds its own cut
// points: few sectors keep the sweep within its time.
Scenario TconctlRestore() {
    Bytes copy(0x2000);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        copy[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    return {.name = "tconctl restore",
            .flash = FactoryFlash(),
            .panelKeys = kFactoryPanel,
            .program = "tconctl",
            .arguments = {"restore", "copy.bin", "--from", "0x4000", "--yes"},
            .imageFile = "",
            .imageBytes = {},
            .copyFile = "copy.bin",
            .copyBytes = copy,
            .regionStart = 0x4000,
            .region = copy};
}

// An update image holds its version bytes, so the shortest is a configuration image: its four
// sectors.
Scenario TconctlUpdate() {
    const Bytes image = ConfigImage(0x1000, 0x07, 0x08);
    return {.name = "tconctl update",
            .flash = FactoryFlash(),
            .panelKeys = kFactoryPanel,
            .program = "tconctl",
            .arguments = {"update", "cfg.vec", "--cfg", "--yes"},
            .imageFile = "cfg.vec",
            .imageBytes = image,
            .copyFile = "",
            .copyBytes = {},
            .regionStart = 0x0000,
            .region = Filled(image, 0x4000)};
}

struct Sweep {
    const char* name;
    Scenario (*make)();
    std::size_t cutPoints;
    int parts;
};

// Each plan is the calls where the state changes (14 of either update, 21 of the rework, 19 of
// tconctl's two-sector passes) and a sample of two more.
const Sweep kCodeUpdate{"CodeUpdate", &CodeUpdate, 16, 3};
const Sweep kConfigurationUpdate{"ConfigurationUpdate", &ConfigurationUpdate, 16, 2};
const Sweep kRework{"Rework", &Rework, 23, 6};
const Sweep kTconctlRestore{"TconctlRestore", &TconctlRestore, 21, 2};
const Sweep kTconctlUpdate{"TconctlUpdate", &TconctlUpdate, 21, 4};

struct Part {
    const Sweep* sweep;
    int index;
};

// The run after the cut is judged as the station judges it: by the exit code, by the result
// file, and here also by what the flash holds.
void ExpectFinished(const Scenario& scenario, const FreshPanel& panel, int exitCode,
                    bool heldBefore) {
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(panel.HoldsRegion()) << "the flash does not hold the image";
    if (!scenario.recordsResult) {
        return;
    }
    const std::string result = panel.ResultFile();
    if (heldBefore && result.starts_with("Rework Skip")) {
        return;  // the cut came after the last write: the panel is current
    }
    EXPECT_THAT(result, StartsWith("Rework Pass\r\n"))
        << (heldBefore ? "" : "the flash did not hold the images before this run");
}

// The status registers as the factory panel has them, and no journal left to ask for anything.
void ExpectProtectedAndNoJournal(const FreshPanel& panel) {
    EXPECT_EQ(panel.PanelFile()["status_reg1"], kFactoryPanel["status_reg1"]);
    EXPECT_EQ(panel.PanelFile()["status_reg2"], kFactoryPanel["status_reg2"]);
    EXPECT_TRUE(panel.Journals().empty()) << "a journal waits";
}

// A recover after the cut: the flash as first read, or, where the pass had verified, complete.
void ExpectRecovered(const Scenario& scenario, FreshPanel& panel) {
    EXPECT_EQ(panel.Run("tconctl", {"recover", "--yes"}), 0) << panel.Err();
    EXPECT_TRUE(panel.Flash() == scenario.flash || panel.HoldsRegion())
        << "the flash is neither as first read nor the finished pass";
    ExpectProtectedAndNoJournal(panel);
}

class PowerCutSweep : public ::testing::TestWithParam<Part> {};

TEST_P(PowerCutSweep, NextRunFinishesThePass) {
    const Sweep& sweep = *GetParam().sweep;
    const Scenario scenario = sweep.make();
    std::vector<std::string> cleanTrace;
    {
        FreshPanel panel(scenario);
        const int exitCode = panel.Run();
        ExpectFinished(scenario, panel, exitCode, false);
        cleanTrace = panel.Trace();
    }
    ASSERT_FALSE(HasFailure()) << "the pass fails without a cut";
    const auto calls = cleanTrace.size();
    const auto plan =
        test_support::SampleOfSweep(PlanCuts(cleanTrace, kSeed, sweep.cutPoints), kSeed);
    const auto part = test_support::PartOfSweep(plan, GetParam().index, sweep.parts);
    std::printf("%s: %zu of the %zu cut points, of %zu calls\n", scenario.name.c_str(), part.size(),
                plan.size(), calls);
    for (const CutPoint& cut : part) {
        SCOPED_TRACE(scenario.name + ", cut at call " + std::to_string(cut.call) + " of " +
                     std::to_string(calls) + " (" + cut.why + ")");
        FreshPanel panel(scenario);
        panel.CutPowerAt(cut.call);
        EXPECT_EQ(panel.Run(), tcon_sim::kPowerCutExitCode);
        EXPECT_EQ(panel.Trace().size(), cut.call - 1) << "the cut did not come at its call";
        const bool heldBefore = panel.HoldsRegion();

        panel.CutPowerAt(0);
        const FreshPanel::State afterCut = panel.Take();
        {
            SCOPED_TRACE("then tconctl recover");
            ExpectRecovered(scenario, panel);
        }
        panel.Bring(afterCut);
        SCOPED_TRACE("then the same again");
        const int exitCode = panel.Run();
        ExpectFinished(scenario, panel, exitCode, heldBefore);
        ExpectProtectedAndNoJournal(panel);
    }
}

// The recover itself cut short: tconctl's update cut in its second sector, then a recover cut at
// each chosen call of its own pass, then a recover again.
TEST(RecoverPowerCutSweep, ARecoverCutShortIsCompletedByTheNext) {
    const Scenario scenario = TconctlUpdate();
    const std::vector<std::string> recoverArguments = {"recover", "--yes"};
    std::uint32_t middle = 0;
    {
        FreshPanel panel(scenario);
        ASSERT_EQ(panel.Run(), 0);
        const auto trace = panel.Trace();
        std::uint32_t programs = 0;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (trace[i].starts_with("W 040A6 7 04 ") && ++programs == 24) {
                middle = static_cast<std::uint32_t>(i + 1);
                break;
            }
        }
    }
    ASSERT_NE(middle, 0u);
    std::vector<std::string> recoverTrace;
    {
        FreshPanel panel(scenario);
        panel.CutPowerAt(middle);
        ASSERT_EQ(panel.Run(), tcon_sim::kPowerCutExitCode);
        panel.CutPowerAt(0);
        ASSERT_EQ(panel.Run("tconctl", recoverArguments), 0);
        recoverTrace = panel.Trace();
        ExpectProtectedAndNoJournal(panel);
    }
    const auto plan = test_support::SampleOfSweep(PlanCuts(recoverTrace, kSeed, 10), kSeed);
    for (const CutPoint& cut : plan) {
        SCOPED_TRACE("recover cut at call " + std::to_string(cut.call) + " of " +
                     std::to_string(recoverTrace.size()) + " (" + cut.why + ")");
        FreshPanel panel(scenario);
        panel.CutPowerAt(middle);
        EXPECT_EQ(panel.Run(), tcon_sim::kPowerCutExitCode);
        panel.CutPowerAt(cut.call);
        EXPECT_EQ(panel.Run("tconctl", recoverArguments), tcon_sim::kPowerCutExitCode);
        panel.CutPowerAt(0);
        EXPECT_EQ(panel.Run("tconctl", recoverArguments), 0) << panel.Err();
        EXPECT_TRUE(panel.Flash() == scenario.flash) << "the flash is not as first read";
        ExpectProtectedAndNoJournal(panel);
    }
}

std::vector<Part> Parts(std::initializer_list<const Sweep*> sweeps) {
    std::vector<Part> parts;
    for (const Sweep* sweep : sweeps) {
        for (int i = 0; i < sweep->parts; ++i) {
            parts.push_back({sweep, i});
        }
    }
    return parts;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCutSweep,
                         ::testing::ValuesIn(Parts({&kCodeUpdate, &kConfigurationUpdate, &kRework,
                                                    &kTconctlRestore, &kTconctlUpdate})),
                         [](const auto& info) {
                             return test_support::PartName(info.param.sweep->name, info.param.index,
                                                           info.param.sweep->parts);
                         });

// A rework station: panels of one model share their sink identification, and a rework rewrites
// every region that could tell them apart. Panel A's rework is cut; panel B, with configuration
// bytes of its own, is reworked next on the same station and fails: B keeps B's bytes, and A's
// journal waits for A, which a recover then puts back.
TEST(ReworkStation, APanelsFailedReworkNeverTakesAnotherPanelsBytes) {
    const Scenario scenario = Rework();
    std::uint32_t middle = 0;
    {
        FreshPanel clean(scenario);
        ASSERT_EQ(clean.Run(), 0);
        const auto trace = clean.Trace();
        std::uint32_t programs = 0;
        for (std::size_t i = 0; i < trace.size() && middle == 0; ++i) {
            if (trace[i].starts_with("W 040A6 7 04 ") && ++programs == 100) {
                middle = static_cast<std::uint32_t>(i + 1);
            }
        }
    }
    ASSERT_NE(middle, 0u);
    FreshPanel station(scenario);
    station.CutPowerAt(middle);
    ASSERT_EQ(station.Run(), tcon_sim::kPowerCutExitCode);
    station.CutPowerAt(0);
    const FreshPanel::State panelA = station.Take();
    const auto journals = station.Journals();
    ASSERT_EQ(journals.size(), 1u);

    Bytes panelB = scenario.flash;
    panelB[0x0100] ^= 0x5A;
    // A bit that the rework sets and panel B clears reads 0 on B: its rework fails, and its
    // put-back reads back as it should.
    std::uint32_t at = 0x4000;
    while ((scenario.region[at] & ~panelB[at]) == 0) {
        ++at;
    }
    station.WriteFlash(panelB);
    station.Change(
        {{"status_reg1", kFactoryPanel["status_reg1"]},
         {"stuck_bits", {{{"address", at}, {"mask", scenario.region[at] & ~panelB[at]}}}}});
    EXPECT_EQ(station.Run(), 1) << station.Err();
    EXPECT_THAT(station.ResultFile(), StartsWith("Rework Fail\r\n"));
    EXPECT_TRUE(station.Flash() == panelB) << "panel B does not hold its own bytes";
    EXPECT_EQ(station.PanelFile()["status_reg1"], kFactoryPanel["status_reg1"]);
    EXPECT_EQ(station.Journals(), journals);

    station.Bring(panelA);
    EXPECT_EQ(station.Run("tconctl", {"recover", "--yes"}), 0) << station.Err();
    EXPECT_TRUE(station.Flash() == scenario.flash) << "panel A is not as it was";
    ExpectProtectedAndNoJournal(station);
}

}  // namespace
}  // namespace power_cut

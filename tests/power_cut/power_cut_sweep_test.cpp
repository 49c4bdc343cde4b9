// A station loses power in the middle of a pass; the operator runs the tool again, and that run
// must leave the panel with the whole image, whatever call the power failed at.
//
// A full sweep over every call of a pass would take hours (each run takes seconds), so each
// scenario is cut at the calls where the flash or its protection changes state, found from the
// trace of a clean pass (see PlanCuts), plus a sample of the others drawn from a fixed seed:
// 16 calls of each update and 22 of the rework. The calls of a scenario are dealt round-robin to a
// few tests, which ctest runs in parallel, so each stays well inside the per-test timeout.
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
            .regionStart = 0x0000,
            .region = images,
            .recordsResult = true};
}

struct Sweep {
    const char* name;
    Scenario (*make)();
    std::size_t cutPoints;
    int parts;
};

const Sweep kCodeUpdate{"CodeUpdate", &CodeUpdate, 16, 3};
const Sweep kConfigurationUpdate{"ConfigurationUpdate", &ConfigurationUpdate, 16, 2};
const Sweep kRework{"Rework", &Rework, 22, 6};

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
        const int exitCode = panel.Run();
        ExpectFinished(scenario, panel, exitCode, heldBefore);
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
                         ::testing::ValuesIn(Parts({&kCodeUpdate, &kConfigurationUpdate,
                                                    &kRework})),
                         [](const auto& info) {
                             return test_support::PartName(info.param.sweep->name, info.param.index,
                                                           info.param.sweep->parts);
                         });

}  // namespace
}  // namespace power_cut

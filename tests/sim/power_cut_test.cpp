// A power cut ends the process that drives the panel in the middle of its work. What a tool may
// rely on afterwards: every call before the cut reached the flash file, the cut call did not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/power_cut.h"
#include "sim/sample_images.h"
#include "tests/sim/helper_process.h"
#include "tests/sim/panel_folder.h"
#include "tests/sim/persistence_scenario.h"

namespace tcon_sim::testing {
namespace {

using Json = nlohmann::ordered_json;

// The helper's run on a fresh factory panel: status write, erase, then one page program.
struct HelperRun {
    int exitCode = 0;
    std::vector<std::uint8_t> flash;
    Json panel;
    std::vector<std::string> trace;
};

HelperRun RunOnFreshPanel(std::uint32_t powerCutAt) {
    PanelFolder folder;
    folder.WriteBytes("chip.bin", MakeFactoryFlash());
    folder.WritePanel({{"flash", "chip.bin"},
                       {"status_reg1", 0x1C},
                       {"trace", "calls.log"},
                       {"power_cut_at", powerCutAt}});
    HelperRun run;
    run.exitCode = RunPanelHelper(folder, "close");
    run.flash = folder.ReadBytes("chip.bin");
    run.panel = folder.ReadPanel();
    run.trace = folder.ReadLines("calls.log");
    return run;
}

std::uint32_t CallNumberOf(const std::vector<std::string>& trace, const std::string& prefix) {
    const auto found = std::find_if(trace.begin(), trace.end(), [&](const std::string& line) {
        return line.starts_with(prefix);
    });
    return found == trace.end() ? 0 : static_cast<std::uint32_t>(found - trace.begin() + 1);
}

TEST(PowerCut, EndsTheProcessBeforeTheCutCallAndKeepsEveryEarlierChange) {
    const HelperRun clean = RunOnFreshPanel(0);
    ASSERT_EQ(clean.exitCode, 0);
    const auto calls = static_cast<std::uint32_t>(clean.trace.size());
    const std::uint32_t program = CallNumberOf(clean.trace, "W 040A6 7 04");
    ASSERT_GT(program, 1u) << "no page program frame in the helper's trace";

    const auto factory = MakeFactoryFlash();
    auto erased = factory;
    std::fill_n(erased.begin() + kScenarioSector, 4096, 0xFF);
    struct Case {
        const char* name;
        std::uint32_t cutAt;
        int exitCode;
        const std::vector<std::uint8_t>& flash;
        int statusReg1;
    };
    const Case cases[] = {
        {"first call: nothing changed", 1, kPowerCutExitCode, factory, 0x1C},
        {"program frame: erased, not programmed", program, kPowerCutExitCode, erased,
         kScenarioStatus1},
        {"poll after the program frame: programmed", program + 1, kPowerCutExitCode, clean.flash,
         kScenarioStatus1},
        {"last call", calls, kPowerCutExitCode, clean.flash, kScenarioStatus1},
        {"beyond the last call: no cut", calls + 1, 0, clean.flash, kScenarioStatus1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperRun cut = RunOnFreshPanel(c.cutAt);
        EXPECT_EQ(cut.exitCode, c.exitCode);
        EXPECT_TRUE(cut.flash == c.flash);
        EXPECT_EQ(cut.panel["status_reg1"], c.statusReg1);
        // The calls before the cut happened as in the clean run; the cut call left no line.
        const std::size_t before = std::min<std::size_t>(c.cutAt - 1, calls);
        EXPECT_EQ(cut.trace,
                  std::vector<std::string>(clean.trace.begin(), clean.trace.begin() + before));
    }
}

}  // namespace
}  // namespace tcon_sim::testing

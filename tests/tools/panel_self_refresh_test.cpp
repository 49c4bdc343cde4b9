// Panel Self Refresh that the graphics runtime will not switch: every program says what became of
// it, after the fact when the closing could not switch it on again, and ends as its run did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "built_program.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

bool PsrInPanelFile(const testsupport::SimPanelFile& panel) {
    return nlohmann::json::parse(testsupport::ReadFileText(panel.path())).value("psr", false);
}

const std::string kLeftOff =
    "Panel Self Refresh could not be switched on again for the panel: it stays off, and the panel "
    "draws more power until it is on; switch it back on in the graphics driver's settings";

class PanelSelfRefreshTest : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = fs::current_path(); }
    void TearDown() override {
        fs::current_path(previous_);
        platform::UnsetEnv("ZELVO_LOG");
    }
    fs::path previous_;
};

// Switched off at the start, and the runtime refuses to switch it on again at the close.
TEST_F(PanelSelfRefreshTest, ARestoreThatFailsIsToldAfterTheFactAndTheRunEndsAsItDid) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string line;  // in zelvo's run log, else on standard error
    };
    const std::vector<Case> cases = {
        {"tconctl",
         {"info"},
         "tconctl: " + kLeftOff +
             " (ctlSetPowerOptimizationSetting returned 0x40000017 (CTL_RESULT_ERROR_KMD_CALL))\n"},
        {"tconctl", {"info", "--json"}, "tconctl: " + kLeftOff},
        {"zelvo", {"/version"}, " [Warning] PSR : " + kLeftOff + "\n"},
        {"tavik", {}, "Tavik: " + kLeftOff + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (c.arguments.empty() ? "" : " " + c.arguments.back()));
        // At the firmware tavik would install, so that it reads and skips.
        const testsupport::SimPanelFile panel(
            {{"psr", true}, {"psr_switch_fails", "on"}, {"rework_mode", true}});
        fs::current_path(panel.folder());
        platform::SetEnv("ZELVO_LOG", (panel.folder() / "zelvo.log").string());
        const auto run = testsupport::RunBuiltProgram(c.program, c.arguments, panel.folder());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string said = c.program == "zelvo"
                                     ? testsupport::ReadTextOutput(panel.folder() / "zelvo.log")
                                     : run.err;
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        if (c.program == "zelvo") {
            EXPECT_LT(said.find(kLeftOff), said.find("==[END]")) << said;
        }
        if (c.arguments == std::vector<std::string>{"info", "--json"}) {
            EXPECT_EQ(nlohmann::json::parse(run.out)["psr"], "left_off") << run.out;
        }
        // The text says what became of it, not "on again when it ends" above the warning.
        if (c.arguments == std::vector<std::string>{"info"}) {
            EXPECT_EQ(run.out.find("on again when it ends"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Panel Self Refresh    : "), std::string::npos) << run.out;
        }
        EXPECT_FALSE(PsrInPanelFile(panel));
    }
}

// Refused at the start: the program says so and goes on; the panel's channel then refuses the
// transfers, as a panel that refreshes itself does, and the run ends as on a failed transfer.
TEST_F(PanelSelfRefreshTest, ASwitchOffThatFailsIsToldAndTheTransfersThenFail) {
    const testsupport::SimPanelFile panel({{"psr", true}, {"psr_switch_fails", "off"}});
    fs::current_path(panel.folder());
    const auto info = testsupport::RunBuiltProgram("tconctl", {"info"}, panel.folder());
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("tconctl: Panel Self Refresh of the panel: on, and could not be "
                            "switched off; transfers may fail\n"),
              std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("(CTL_RESULT_ERROR_AUX_DEFER)"), std::string::npos) << info.err;
    EXPECT_EQ(info.err.find("could not be switched on again"), std::string::npos) << info.err;
    EXPECT_TRUE(PsrInPanelFile(panel));

    // Nothing was switched, so nothing is put back; the runtime is not asked again.
    const testsupport::SimPanelFile off({{"psr", false}, {"psr_switch_fails", "on"}});
    fs::current_path(off.folder());
    const auto json = testsupport::RunBuiltProgram("tconctl", {"info", "--json"}, off.folder());
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["psr"], "off") << json.out;
    EXPECT_EQ(json.err, "");
}

}  // namespace

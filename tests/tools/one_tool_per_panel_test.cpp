// One program at a time on a panel: the TCON has one mailbox, and two programs whose frames
// interleave corrupt each other's commands. Here the real programs meet a panel that another
// program holds, either this test process (through the AUX layer, as any program of ours would)
// or another real program.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "built_program.h"
#include "gpuaux/gpuaux.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

// Each run gets files of its own, so that two runs at once do not share one.
testsupport::ProgramOutcome RunIn(const fs::path& folder, const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& tag) {
    return testsupport::RunBuiltProgram(program, arguments, folder, tag + ".");
}

nlohmann::json PanelInReworkMode() {
    return {{"rework_mode", true}};
}

class OneToolPerPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousFolder_ = fs::current_path();
        panel_ = std::make_unique<testsupport::SimPanelFile>(PanelInReworkMode());
        fs::current_path(panel_->folder());
    }

    void TearDown() override {
        GPU_DeInitCAPI();
        fs::current_path(previousFolder_);
        panel_.reset();
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
    fs::path previousFolder_;
};

TEST_F(OneToolPerPanelTest, EveryProgramEndsAtOnceOnAPanelThatAnotherHolds) {
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    const fs::path folder = panel_->folder();
    platform::SetEnv("ZELVO_LOG", (folder / "zelvo.log").string());
    // The holder's result, which a program turned away must leave as it is.
    const std::string holdersResult = "Rework Pass\r\nFirmware version : 0x000134\r\n";
    std::ofstream(folder / "Update.txt", std::ios::binary) << holdersResult;

    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string line;  // where the program says why: its run log, or standard error
    };
    const std::vector<Case> cases = {
        {"zelvo", {"/version"}, " [Error] Panel : in use by another program"},
        {"tavik", {}, "Tavik: the panel is in use by another program; nothing was done"},
        {"tconctl",
         {"info"},
         "tconctl: the panel is in use by another program (zelvo, tavik or tconctl); nothing was "
         "sent to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const testsupport::ProgramOutcome run = RunIn(folder, c.program, c.arguments, c.program);
        EXPECT_EQ(run.exitCode, 5);
        const std::string said =
            c.program == "zelvo" ? testsupport::ReadTextOutput(folder / "zelvo.log") : run.err;
        EXPECT_NE(said.find(c.line + "\n"), std::string::npos) << said;
    }
    platform::UnsetEnv("ZELVO_LOG");
    // Nothing reached the panel, and nothing claims a result or takes one away.
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_FALSE(fs::exists(folder / "version.int"));
    EXPECT_EQ(testsupport::ReadFileText(folder / "Update.txt"), holdersResult);

    // Let go, and the panel is free again.
    GPU_DeInitCAPI();
    EXPECT_EQ(RunIn(folder, "zelvo", {"/version"}, "after").exitCode, 0);
    EXPECT_TRUE(fs::exists(folder / "version.int"));
}

TEST_F(OneToolPerPanelTest, APanelHeldDoesNotHoldOffAnotherPanel) {
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    testsupport::SimPanelFile other(PanelInReworkMode());  // now named by TCON_SIM_PANEL
    fs::current_path(other.folder());
    EXPECT_EQ(RunIn(other.folder(), "zelvo", {"/version"}, "other").exitCode, 0);
    EXPECT_EQ(RunIn(other.folder(), "tconctl", {"info"}, "other").exitCode, 0);
    fs::current_path(panel_->folder());
}

// The lock belongs to the flash file that holds the panel, not to a path: another panel file that
// names the same flash file, and a hard link of the panel file, lead to the panel this process
// holds, and the program started on them is turned away before it sends anything.
TEST_F(OneToolPerPanelTest, APanelReachedByAnotherPathIsTheSamePanel) {
    fs::current_path(previousFolder_);
    panel_.reset();
    panel_ = std::make_unique<testsupport::SimPanelFile>(
        nlohmann::json{{"rework_mode", true}, {"flash", "panel.flash.bin"}});
    const fs::path folder = panel_->folder();
    fs::current_path(folder);
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);

    nlohmann::json second = nlohmann::json::parse(testsupport::ReadFileText(panel_->path()));
    second["trace"] = "second-trace.txt";
    std::ofstream(folder / "second.json") << second.dump();
    fs::create_hard_link(panel_->path(), folder / "linked.json");
    std::vector<std::string> names = {"second.json", "linked.json"};
    // Where names are found whatever their letter case (Windows), another case is another path.
    if (fs::exists(folder / "PANEL.JSON")) {
        names.push_back("PANEL.JSON");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        platform::SetEnv("TCON_SIM_PANEL", (folder / name).string());
        const testsupport::ProgramOutcome run =
            RunIn(folder, "tconctl", {"write-reg", "0x0200", "0x5A"}, name);
        EXPECT_EQ(run.exitCode, 5) << run.err;
    }
    platform::SetEnv("TCON_SIM_PANEL", panel_->path().string());
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_FALSE(fs::exists(folder / "second-trace.txt"));
}

// Two real programs, the second started while the first is plainly in the middle of its run: a
// dump of a panel outside rework mode, over a link of 1 ms a call, takes seconds after its first
// call, which the test waits for.
TEST_F(OneToolPerPanelTest, AWriteStartedDuringADumpIsRefusedAndTheDumpCompletes) {
    fs::current_path(previousFolder_);
    panel_.reset();  // its destructor clears the variable that the new one sets
    panel_ = std::make_unique<testsupport::SimPanelFile>(
        nlohmann::json{{"rework_mode", false}, {"aux_latency_us", 1000}});
    const fs::path folder = panel_->folder();
    fs::current_path(folder);
    auto dump = std::async(std::launch::async, [&] {
        return RunIn(folder, "tconctl", {"dump", (folder / "flash.bin").string()}, "dump");
    });
    // The dump holds the panel from before its first transaction to its end.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (panel_->TraceLines().empty() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(panel_->TraceLines().empty()) << "the dump never reached the panel";

    const testsupport::ProgramOutcome second =
        RunIn(folder, "tconctl", {"write-reg", "0x0200", "0x5A"}, "second");
    const bool dumpStillRunning =
        dump.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    const testsupport::ProgramOutcome first = dump.get();
    ASSERT_TRUE(dumpStillRunning) << "the dump ended before the second program ran";
    EXPECT_EQ(second.exitCode, 5) << second.err;
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const auto trace = panel_->TraceLines();
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "W 040B1 3 02 00 5A ok"), trace.end());
    EXPECT_EQ(fs::file_size(folder / "flash.bin"), 0xC000u);
}

}  // namespace

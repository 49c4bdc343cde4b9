// Recording as the programs do it: a record that outlives a program ended mid-run, and a record
// that cannot be made, which each program reports and runs on without.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "built_program.h"
#include "platform/environment.h"
#include "recorded_run.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

class RecordRunTest : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = fs::current_path(); }
    void TearDown() override {
        fs::current_path(previous_);
        platform::UnsetEnv("TCON_AUX_RECORD");
        platform::UnsetEnv("ZELVO_LOG");
    }
    fs::path previous_;
};

TEST_F(RecordRunTest, ARecordHoldsEveryTransactionBeforeTheProgramWasCut) {
    const testsupport::SimPanelFile panel(nlohmann::json{{"power_cut_at", 30}});
    fs::current_path(panel.folder());
    const fs::path record = panel.folder() / "record.txt";
    platform::SetEnv("TCON_AUX_RECORD", record.string());
    const auto run = testsupport::RunBuiltProgram("zelvo", {"/version"}, panel.folder());
    EXPECT_EQ(run.exitCode, 77);
    // The cut call never returned, so it has no line; every call before it has.
    EXPECT_EQ(replaytest::TransactionLines(record).size(), 29u);
    EXPECT_EQ(panel.TraceLines().size(), 29u);
}

TEST_F(RecordRunTest, EachProgramSaysWhyItHasNoRecordAndEndsAsWithout) {
    const testsupport::SimPanelFile panel(nlohmann::json{{"rework_mode", true}});
    const fs::path folder = panel.folder();
    fs::current_path(folder);
    const fs::path taken = folder / "taken.txt";
    std::ofstream(taken) << "keep me";
    platform::SetEnv("TCON_AUX_RECORD", taken.string());
    platform::SetEnv("ZELVO_LOG", (folder / "zelvo.log").string());
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string line;  // in the run log for zelvo, else on standard error
    };
    const std::string why = "no AUX record: " + taken.string() + " exists\n";
    const std::vector<Case> cases = {
        {"zelvo", {"/version"}, 0, " [Warning] " + why},
        {"tconctl", {"info"}, 0, "tconctl: " + why},
        {"tavik", {}, 0, "Tavik: " + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const auto run = testsupport::RunBuiltProgram(c.program, c.arguments, folder, c.program);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string said =
            c.program == "zelvo" ? testsupport::ReadTextOutput(folder / "zelvo.log") : run.err;
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
    }
    EXPECT_EQ(testsupport::ReadFileText(taken), "keep me");
    EXPECT_TRUE(fs::exists(folder / "version.int"));
}

// A record's name comes from whoever set the variable; it reaches the run log and standard error
// as one line of its own, whatever characters it holds.
TEST_F(RecordRunTest, ARecordNameWithControlCharactersIsShownEscaped) {
    const testsupport::SimPanelFile panel(nlohmann::json{{"rework_mode", true}});
    const fs::path folder = panel.folder();
    fs::current_path(folder);
    const std::string name = "taken\n [Error] forged\x1b[2K.txt";
    const fs::path taken = folder / name;
    // Windows allows no such name, and the record then cannot be created: told as well.
    std::ofstream(taken) << "keep me";
    platform::SetEnv("TCON_AUX_RECORD", taken.string());
    platform::SetEnv("ZELVO_LOG", (folder / "zelvo.log").string());
    const std::string escaped = (folder / "taken\\x0A [Error] forged\\x1B[2K.txt").string();
    const std::string shown =
        fs::exists(taken) ? escaped + " exists\n" : "cannot create " + escaped + ": ";
    for (const std::string program : {"zelvo", "tconctl", "tavik"}) {
        SCOPED_TRACE(program);
        const auto run =
            testsupport::RunBuiltProgram(program,
                                         program == "zelvo" ? std::vector<std::string>{"/version"}
                                         : program == "tconctl" ? std::vector<std::string>{"info"}
                                                                : std::vector<std::string>{},
                                         folder, program);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string said =
            program == "zelvo" ? testsupport::ReadTextOutput(folder / "zelvo.log") : run.err;
        EXPECT_NE(said.find("no AUX record: " + shown), std::string::npos) << said;
        EXPECT_EQ(said.find(" [Error] forged\x1b"), std::string::npos) << said;
    }
}

}  // namespace

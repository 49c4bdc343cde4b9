// Every committed record, played back to the program that made it with the same arguments, ends
// as the recorded run ended: the same exit code, the same output, the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "machine_lines.h"
#include "recorded_run.h"

namespace {

namespace fs = std::filesystem;

class RecordedRunTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedRunTest, PlaysBackToTheRecordedOutcome) {
    const replaytest::RecordedCase recorded = replaytest::LoadCase(GetParam());
    const testsupport::SimPanelFile panel(nlohmann::json{{"replay", "record.txt"}});
    fs::copy_file(recorded.folder / "record.txt", panel.folder() / "record.txt");

    const replaytest::Playback playback = replaytest::PlayBack(recorded, panel, recorded.arguments);

    EXPECT_EQ(playback.outcome.exitCode, recorded.exitCode) << playback.outcome.err;
    const fs::path expected = recorded.folder / "expected";
    EXPECT_EQ(replaytest::WithoutFolder(playback.outcome.out, playback.folder),
              testsupport::ReadTextOutput(expected / "stdout.txt"));
    EXPECT_EQ(replaytest::WithoutFolder(playback.outcome.err, playback.folder),
              testsupport::ReadTextOutput(expected / "stderr.txt"));
    for (const std::string& output : recorded.outputs) {
        SCOPED_TRACE(output);
        const fs::path written = playback.folder / output;
        ASSERT_TRUE(fs::exists(written));
        if (output == "run.log") {
            EXPECT_EQ(replaytest::WithoutProgramPath(
                          testsupport::WithoutMachineLines(testsupport::ReadFileText(written))),
                      replaytest::WithoutProgramPath(testsupport::ReadFileText(expected / output)));
        } else {
            EXPECT_EQ(testsupport::ReadFileText(written),
                      testsupport::ReadFileText(expected / output));
        }
    }
    // The run took every transaction of the record, and no other; the EDID's reads over I2C are
    // the simulated panel's own, never the record's.
    const auto native = std::count_if(
        playback.trace.begin(), playback.trace.end(),
        [](const std::string& line) { return line.find(" i2c") == std::string::npos; });
    EXPECT_EQ(static_cast<std::size_t>(native),
              replaytest::TransactionLines(recorded.folder / "record.txt").size());
    EXPECT_TRUE(std::none_of(playback.trace.begin(), playback.trace.end(),
                             [](const std::string& line) { return line.starts_with("replay:"); }));
}

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RecordedRunTest, ::testing::ValuesIn(replaytest::CaseNames()),
                         CaseTestName);

}  // namespace

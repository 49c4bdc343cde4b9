// A record played back to a run that is not the recorded one: an answer changed in the record is
// taken for what the panel said, and a run that asks something else stops where it parts from the
// record, with the trace saying where.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "recorded_run.h"

namespace {

namespace fs = std::filesystem;

// The record's header, then its transactions as `edit` leaves them.
void WriteEditedRecord(const fs::path& from, const fs::path& to,
                       const std::function<void(std::vector<std::string>&)>& edit) {
    std::ifstream in(from, std::ios::binary);
    std::string header;
    for (std::string line; std::getline(in, line) && line.starts_with("#");) {
        header += line + "\n";
    }
    std::vector<std::string> lines = replaytest::TransactionLines(from);
    edit(lines);
    std::ofstream out(to, std::ios::binary);
    out << header;
    for (const std::string& line : lines) {
        out << line << "\n";
    }
}

// Sets the first byte answered by the first (or last) read that `call` ("R 040B1 16") begins.
void ChangeAnswer(std::vector<std::string>& lines, const std::string& call, bool last,
                  const std::string& byte) {
    auto change = [&](std::string& line) {
        const std::size_t at = line.find(" " + call + " ");
        if (at == std::string::npos || !line.ends_with(" ok")) {
            return false;
        }
        line.replace(at + call.size() + 2, 2, byte);
        return true;
    };
    const bool changed = last ? std::any_of(lines.rbegin(), lines.rend(), change)
                              : std::any_of(lines.begin(), lines.end(), change);
    ASSERT_TRUE(changed) << "no " << call << " in the record";
}

TEST(ReplayDiffersTest, AChangedAnswerGivesTheOutcomeItMeans) {
    struct Case {
        std::string recordedCase;
        std::string call;
        bool last;
        std::string byte;
        int exitCode;
        std::string said;  // on stdout, when not empty
        // Whether the run goes on past the record's end: an update whose read-back differs puts
        // the panel back, which the recorded run never had to.
        bool goesOn;
    };
    const std::vector<Case> cases = {
        // A byte of the read-back that ends an update.
        {"zelvo-code-update", "R 040B1 16", true, "5A", 12, "", true},
        {"zelvo-config-update", "R 040B1 16", true, "5A", 12, "", true},
        // The DPCD revision.
        {"tconctl-info", "R 00000 1", false, "15", 0, "DPCD revision         : 0x15\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordedCase);
        const replaytest::RecordedCase recorded = replaytest::LoadCase(c.recordedCase);
        const testsupport::SimPanelFile panel(nlohmann::json{{"replay", "record.txt"}});
        WriteEditedRecord(
            recorded.folder / "record.txt", panel.folder() / "record.txt",
            [&](std::vector<std::string>& lines) { ChangeAnswer(lines, c.call, c.last, c.byte); });
        const replaytest::Playback playback =
            replaytest::PlayBack(recorded, panel, recorded.arguments);
        EXPECT_EQ(playback.outcome.exitCode, c.exitCode);
        for (const std::string& line : playback.trace) {
            if (line.starts_with("replay:")) {
                EXPECT_TRUE(c.goesOn &&
                            line.find(" differs: the record ends after ") != std::string::npos)
                    << line;
            }
        }
        EXPECT_NE(playback.outcome.out.find(c.said), std::string::npos) << playback.outcome.out;
    }
}

TEST(ReplayDiffersTest, ARunThatPartsFromTheRecordStopsThereAndTheTraceSaysWhere) {
    struct Case {
        std::string recordedCase;
        std::vector<std::string> arguments;
        std::size_t keptTransactions;  // of the record; all when 0
        int exitCode;
        std::string line;  // the trace's, a regular expression
    };
    const std::vector<Case> cases = {
        // A configuration record played to a code update.
        {"zelvo-config-update",
         {"/f", "code_sample.vec"},
         0,
         5,
         R"(replay: transaction \d+ differs: recorded (read|write) 0x[0-9A-F]{4} \[\d+ bytes\], got (read|write) 0x[0-9A-F]{4} \[\d+\].*)"},
        // A record that ends before the run does.
        {"zelvo-version",
         {"/version"},
         20,
         5,
         R"(replay: transaction 21 differs: the record ends after 20, got (read|write) 0x[0-9A-F]{4} \[\d+\])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordedCase);
        replaytest::RecordedCase recorded = replaytest::LoadCase(c.recordedCase);
        recorded.samples = {"code_sample.vec"};
        const testsupport::SimPanelFile panel(nlohmann::json{{"replay", "record.txt"}});
        WriteEditedRecord(recorded.folder / "record.txt", panel.folder() / "record.txt",
                          [&](std::vector<std::string>& lines) {
                              if (c.keptTransactions != 0) {
                                  lines.resize(c.keptTransactions);
                              }
                          });
        const replaytest::Playback playback = replaytest::PlayBack(recorded, panel, c.arguments);
        EXPECT_EQ(playback.outcome.exitCode, c.exitCode);
        // Named once, before the call that it failed; every call after it fails too.
        std::vector<std::string> named;
        std::copy_if(playback.trace.begin(), playback.trace.end(), std::back_inserter(named),
                     [](const std::string& line) { return line.starts_with("replay:"); });
        ASSERT_EQ(named.size(), 1u);
        EXPECT_TRUE(std::regex_match(named[0], std::regex(c.line))) << named[0];
    }
}

}  // namespace

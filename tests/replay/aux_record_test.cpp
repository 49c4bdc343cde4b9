// The record that the layer writes when TCON_AUX_RECORD names a file, and the simulated panel
// playing it back, in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "gpuaux/aux_record.h"
#include "gpuaux/gpuaux.h"
#include "platform/environment.h"
#include "sim/panel_file_error.h"
#include "sim/replay.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

// The record's lines without the time, which differs from run to run.
std::vector<std::string> Transactions(const fs::path& record) {
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("#")) {
            // The time may be padded with spaces, so the cut is made at the first space after it:
            // "   12 R 00000 1 14 ok" becomes "R 00000 1 14 ok".
            const std::size_t start = line.find_first_not_of(' ');
            lines.push_back(line.substr(line.find(' ', start) + 1));
        }
    }
    return lines;
}

// The recording and the environment variable belong to the process, not to a test, so both ends of
// a test stop the recording and TearDown also clears the variable. Otherwise a later test could go
// on writing to an earlier record.
class AuxRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { gpuaux::StopRecordingForTesting(); }
    void TearDown() override {
        GPU_DeInitCAPI();
        gpuaux::StopRecordingForTesting();
        platform::UnsetEnv(gpuaux::kRecordVariable);
    }

    // Opens the layer on a panel of these keys, recording into `record`.
    void OpenRecording(const fs::path& record, nlohmann::json keys = nlohmann::json::object()) {
        // Assignment alone would build the new panel before destroying the old one. The reset
        // keeps their lifetimes from overlapping.
        panel_.reset();
        panel_ = std::make_unique<testsupport::SimPanelFile>(std::move(keys));
        platform::SetEnv(gpuaux::kRecordVariable, record.string());
        ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
};

TEST_F(AuxRecordTest, EveryLibraryCallIsALineAndTheHeaderSaysWhereItCameFrom) {
    const fs::path folder = testsupport::MakeScratchFolder("auxrecord");
    const fs::path record = folder / "record.txt";
    // Reads answered 4 bytes at a time; the fifth call fails.
    OpenRecording(record, {{"aux_read_limit", 4}, {"fail_aux_at", 5}, {"fail_aux_count", 1}});
    // The first seven bytes are the frame to write; the reads below reuse the buffer for their
    // answers.
    std::uint8_t bytes[16] = {0x0C, 0x00, 0x00, 0x00, 0x02, 0xE1, 0x81};
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x040A6, 7, bytes), kGpuOk);
    // With 4 bytes per answer, 10 bytes take calls of 4, 4 and 2. After the write these are calls
    // 2 to 4, and the empty read makes none, so the one-byte read that follows is call 5, the one
    // set to fail.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 10, bytes), kGpuOk);  // three calls
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 0, bytes), kGpuOk);   // no call, so no line
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, bytes), kGpuAuxFailed);
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, bytes), kGpuOk);
    // A failed AUX call is a normal line of the record, not a problem of the record.
    EXPECT_STREQ(gpuaux::RecordProblem(), "");

    // A read line gives the bytes still asked for, then those answered: 10, 6 and 2 are asked at
    // addresses 0, 4 and 8, and 4, 4 and 2 come back.
    EXPECT_EQ(Transactions(record), (std::vector<std::string>{
                                        "W 040A6 7 0C 00 00 00 02 E1 81 ok",
                                        "R 00000 10 14 00 00 00 ok",
                                        "R 00004 6 00 00 00 00 ok",
                                        "R 00008 2 00 00 ok",
                                        "R 00000 1 fail 0x48000014",
                                        "R 00000 1 14 ok",
                                    }));
    const std::string text = testsupport::ReadFileText(record);
    // The expected text holds the name of this test program, so renaming the program means
    // changing it here too.
    EXPECT_TRUE(text.starts_with("# tcon-aux-record 1\n# program: aux_record_tests\n")) << text;
    for (const char* line :
         {"# library kind: simulated panel\n", "# panel output: adapter 0, output 0\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    gpuaux::StopRecordingForTesting();  // Windows removes no file that is open
    fs::remove_all(folder);
}

TEST_F(AuxRecordTest, ANameThatIsTakenGivesNoRecordAndTheRunGoesOn) {
    const fs::path folder = testsupport::MakeScratchFolder("auxrecord");
    struct Case {
        std::string what;
        // Puts something under the name that the record is about to take. False skips the case.
        std::function<bool(const fs::path&)> plant;  // false: this system makes no such thing
        std::string problem;
    };
    const std::vector<Case> cases{
        {"a file",
         [](const fs::path& name) { return static_cast<bool>(std::ofstream(name) << "keep me"); },
         "exists"},
        {"a link to a file",
         [&](const fs::path& name) {
             return testsupport::PlantLinkToVictim(folder, name.filename().string()).has_value();
         },
         "exists"},
        {"a dangling link",
         [&](const fs::path& name) {
             std::error_code error;
             // The error_code overload reports a refused link instead of throwing, so the case can
             // be skipped.
             fs::create_symlink(folder / "nowhere", name, error);
             return !error;
         },
         "exists"},
        {"no such folder", [](const fs::path&) { return true; }, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One case needs a name whose parent folder does not exist. The others each get a free
        // name in the scratch folder, so no case meets what another planted.
        const fs::path name = c.what == "no such folder" ? folder / "missing" / "record.txt"
                                                         : folder / (c.what + ".txt");
        if (!c.plant(name)) {
            continue;
        }
        // Taken after planting, so the comparison below shows whether opening the record changed
        // what was there.
        const std::string before = testsupport::ReadFileText(name);
        // Ends the previous case's attempt, so that the problem read below belongs to this name.
        gpuaux::StopRecordingForTesting();
        OpenRecording(name);
        std::uint8_t byte = 0;
        // The layer must open and answer as usual although it has no record to write to.
        EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 1, &byte), kGpuOk);
        EXPECT_EQ(byte, 0x14);
        const std::string problem = gpuaux::RecordProblem();
        EXPECT_TRUE(problem.starts_with("no AUX record: ")) << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(testsupport::ReadFileText(name), before);
        // Creating the record through the dangling link would have made this file.
        EXPECT_FALSE(fs::exists(folder / "nowhere"));
        GPU_DeInitCAPI();
    }
    // The victim file exists only where a link could be planted.
    if (fs::exists(folder / "victim.txt")) {
        EXPECT_EQ(testsupport::ReadFileText(folder / "victim.txt"), "keep me");
    }
    fs::remove_all(folder);
}

TEST_F(AuxRecordTest, APlaybackAnswersAsRecordedAndNamesTheFirstCallThatDiffers) {
    const fs::path folder = testsupport::MakeScratchFolder("auxrecord");
    // One byte per answer turns the two-byte read into two transactions, which makes the write
    // below the third. The revision differs from the 0x14 that a panel without this key answers in
    // the tests above, so the played byte can be told from a simulated one.
    OpenRecording(folder / "record.txt", {{"dpcd_revision", 0x12}, {"aux_read_limit", 1}});
    std::uint8_t frame[7] = {0x0C, 0x00, 0x00, 0x00, 0x02, 0xE1, 0x81};
    std::uint8_t answer[2] = {};
    ASSERT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 2, answer), kGpuOk);
    ASSERT_EQ(GPU_NativeAuxCAPI(1, 0x040A6, 7, frame), kGpuOk);
    GPU_DeInitCAPI();
    gpuaux::StopRecordingForTesting();
    // Without this the playback would itself be recorded, under a name that is already taken.
    platform::UnsetEnv(gpuaux::kRecordVariable);

    panel_.reset();
    panel_ = std::make_unique<testsupport::SimPanelFile>(nlohmann::json{{"replay", "record.txt"}});
    // The panel file names the record without a folder, so a copy is placed beside it before the
    // layer opens. The panel has to be built first, because it provides that folder.
    fs::copy_file(folder / "record.txt", panel_->folder() / "record.txt");
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    std::uint8_t played[2] = {0xEE, 0xEE};
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x00000, 2, played), kGpuOk);  // as recorded: two calls
    EXPECT_EQ(played[0], 0x12);
    std::uint8_t status = 0;
    // The third recorded transaction is the write to 0x40A6, so a read here does not match it.
    EXPECT_EQ(GPU_NativeAuxCAPI(0, 0x040AD, 1, &status), kGpuAuxFailed);
    // This is exactly the write recorded third, yet it fails too: after the first difference the
    // playback does not find its way back.
    EXPECT_EQ(GPU_NativeAuxCAPI(1, 0x040A6, 7, frame), kGpuAuxFailed);  // lost for good
    const std::vector<std::string> trace = panel_->TraceLines();
    // The message stands at index 2, right behind the two calls that were played as recorded.
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(
        trace[2],
        "replay: transaction 3 differs: recorded write 0x40A6 [7 bytes], got read 0x40AD [1]");
    fs::remove_all(folder);
}

TEST(RecordParseTest, WhatTheLayerCannotHaveWrittenIsRefusedWithItsLine) {
    const std::string header = "# tcon-aux-record 1\n# program: zelvo\n";
    // Several cases sit just past a limit: 17 bytes is one more than a native AUX transaction
    // carries, and 100000 is one above the highest 20-bit address. Others give fewer or more bytes
    // than their length allows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "an empty file"},
        {"# tcon-aux-record 2\n", "not an AUX record of version 1"},
        {header + "1 X 00000 1 00 ok\n", "record line 3: not a transaction"},
        {header + "1 R 00000 17 ok\n", "record line 3: not a transaction"},
        {header + "1 R 100000 1 00 ok\n", "record line 3: not a transaction"},
        {header + "1 W 040A6 2 0C ok\n", "record line 3: bytes that do not fit"},
        {header + "1 R 00000 1 00 01 ok\n", "record line 3: bytes that do not fit"},
        {header + "1 R 00000 1 00\n", "record line 3: no ok or fail"},
        {header + "1 R 00000 1 fail 0x0\n", "record line 3: not a library result"},
        {header + "1 R 00000 1 00 ok more\n", "record line 3: more than a transaction"},
        // A failed write always carries the library's result: the layer fails no write alone.
        // Also what a record cut right after the word holds.
        {header + "1 W 040A6 1 0C fail\n", "record line 3: a failed write without"},
        {header + "1 R 00000 1 14 ok\n1 W 040A6 2 0C 00 fail\n",
         "record line 4: a failed write without"},
        // A read that is ok answered at least a byte; the layer makes no call of no bytes.
        {header + "1 R 00000 1 ok\n", "record line 3: a read answered with no bytes"},
        {header + "1 R 00000 0 ok\n", "record line 3: not a transaction"},
        {header + "1 W 040A6 0 ok\n", "record line 3: not a transaction"},
        {header + "x1 R 00000 1 14 ok\n", "record line 3: not a transaction"},
        {header + "R 00000 1 14 ok\n", "record line 3: not a transaction"},
        {header + "# cut short: it could not be written\n1 R 00000 1 00 ok\n",
         "record line 4: more after the line that says the record was cut short"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        try {
            tcon_sim::ParseRecord(in);
            // Reached only when the parser did not throw. It marks the test failed but lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const tcon_sim::PanelFileError& error) {
            EXPECT_NE(std::string(error.what()).find(problem), std::string::npos) << error.what();
        }
    }
    // Cut short: by the layer, which says so in its last line, or in the middle of a line.
    for (const std::string& end :
         {std::string("# cut short: the record could not be written further\n"),
          std::string("   15 W 040A6 7 0C 00 00 00 02 E1 81 fa")}) {
        // The second ending stops inside its last word and has no line break. Such a torn line is
        // dropped and reported through cut, whereas an incomplete line that does end in a line
        // break is refused, as in the cases above.
        SCOPED_TRACE(end);
        std::istringstream in(header + "   12 R 00000 1 14 ok\n" + end);
        // Starts as false, so the true expected below can only come from the parser.
        bool cut = false;
        // The one whole transaction before the cut is kept.
        EXPECT_EQ(tcon_sim::ParseRecord(in, &cut).size(), 1u);
        EXPECT_TRUE(cut);
    }
    // What must be accepted: a blank line, a "\r\n" line end, a read answered with fewer bytes
    // than asked, a failed read without a library result, and a failed write that has one.
    std::istringstream good(header +
                            "\n   12 R 00000 2 14 ok\r\n   13 R 00001 1 fail\n"
                            "   14 W 040A6 1 0C fail 0x40000001\n");
    const auto parsed = tcon_sim::ParseRecord(good);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0].bytes, std::vector<std::uint8_t>{0x14});
    EXPECT_FALSE(parsed[1].ok);
    // Zero stands for no result given, while a written "fail 0x0" is refused above.
    EXPECT_EQ(parsed[1].libraryResult, 0u);
    EXPECT_EQ(parsed[2].libraryResult, 0x40000001u);
}

}  // namespace

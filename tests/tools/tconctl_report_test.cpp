// tconctl report as someone with a notebook we have never seen runs it: one file that holds what
// info tells and a record of reading the panel, that writes nothing beyond the steps it names, and
// that carries neither the sender's name nor the machine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "notebook_layouts.h"
#include "platform/environment.h"
#include "sim_panel_file.h"
#include "tools/tconctl/private_names.h"
#include "tools/tconctl/record_writes.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testsupport::ProgramOutcome;

class TconctlReportTest : public ::testing::Test {
  protected:
    void UsePanel(nlohmann::json extra = nlohmann::json::object()) {
        std::vector<char> flash(0x10000);
        for (std::size_t i = 0; i < flash.size(); ++i) {
            flash[i] = static_cast<char>(i * 5 + (i >> 9));
        }
        nlohmann::json panel = {{"flash", "panel.flash.bin"}, {"rework_mode", false}};
        panel.update(extra);
        panel_.reset();
        panel_ = std::make_unique<testsupport::SimPanelFile>(panel);
        std::ofstream(panel_->folder() / "panel.flash.bin", std::ios::binary)
            .write(flash.data(), static_cast<std::streamsize>(flash.size()));
    }

    Outcome Tconctl(const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram("tconctl", arguments, panel_->folder());
    }

    fs::path Scratch(const std::string& name) const { return panel_->folder() / name; }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
};

// The text between "## TITLE" and the next heading.
std::string Section(const std::string& report, const std::string& title) {
    const std::string heading = "\n## " + title + "\n";
    const auto begin = report.find(heading);
    if (begin == std::string::npos) {
        return {};
    }
    const auto start = begin + heading.size();
    const auto end = title == "AUX record" ? std::string::npos : report.find("\n## ", start);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Write {
    std::uint32_t address;
    std::vector<unsigned> bytes;
};

std::vector<Write> WritesOf(const std::string& record) {
    std::vector<Write> writes;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string time, direction, address, length;
        if (line.empty() || line[0] == '#' || !(fields >> time >> direction >> address >> length) ||
            direction != "W") {
            continue;
        }
        Write write{static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)), {}};
        for (std::string field; fields >> field && field != "ok" && field != "fail";) {
            write.bytes.push_back(static_cast<unsigned>(std::stoul(field, nullptr, 16)));
        }
        writes.push_back(write);
    }
    return writes;
}

TEST_F(TconctlReportTest, HoldsWhatInfoTellsAndARecordOfTheWholeFlash) {
    UsePanel();
    // Something a person or an earlier pass left in the journals' folder, which is no journal.
    fs::create_directories(Scratch("tcon-state"));
    std::ofstream(Scratch("tcon-state") / "left-behind.txt") << "12345";
    const fs::path file = Scratch("report.txt");
    const Outcome run = Tconctl({"report", file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = testsupport::ReadFileText(file);
    ASSERT_EQ(report.rfind("# tconctl report 1\n", 0), 0u) << report.substr(0, 200);
    // The temporary record is gone once it is in the report.
    EXPECT_FALSE(fs::exists(Scratch("report.txt.record.txt")));

    // The record is the one the panel saw, every transaction of it.
    const std::string record = Section(report, "AUX record");
    ASSERT_EQ(record.rfind("# tcon-aux-record 1\n", 0), 0u);
    std::size_t transactions = 0;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        transactions += !line.empty() && line[0] != '#';
    }
    // The EDID is read over I2C over AUX, which a record of native transactions does not hold.
    const auto trace = panel_->TraceLines();
    const auto native = std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.find(" i2c") == std::string::npos;
    });
    EXPECT_EQ(transactions, static_cast<std::size_t>(native));

    // What info --json prints, once the panel is closed; the report's copy is the same object.
    const Outcome info = Tconctl({"info", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    auto reported = nlohmann::json::parse(Section(report, "tconctl info --json"));
    EXPECT_EQ(reported, nlohmann::json::parse(info.out));

    EXPECT_NE(Section(report, "DPCD identification").find("00400: 00 1B 7E 54 51 37"),
              std::string::npos)
        << report;
    EXPECT_NE(Section(report, "EDID"), "");
    EXPECT_EQ(Section(report, "What failed"), "Nothing.\n");
    EXPECT_NE(Section(report, "The journals' folder").find("  left-behind.txt (5 bytes)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(Section(report, "tconctl devices").find("(exit code "), std::string::npos);

    // Every flash address from 0 to the end of the known flash was asked for, one read frame a
    // page.
    EXPECT_NE(record.find("# arguments: [\"report\",\"report.txt\"]\n"), std::string::npos);
    std::set<std::uint32_t> pagesRead;
    for (const Write& write : WritesOf(record)) {
        if (write.address == 0x40A6 && write.bytes.size() == 7 && write.bytes[0] == 0x00) {
            pagesRead.insert((write.bytes[3] << 16) | (write.bytes[4] << 8) | write.bytes[5]);
        }
    }
    EXPECT_EQ(pagesRead.size(), 0x10000u / 256);
    EXPECT_EQ(pagesRead.count(0xFF00), 1u);

    EXPECT_NE(run.out.find("The report is "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Send that one file"), std::string::npos) << run.out;
}

// The only writes are the mailbox's register writes of the named kinds (item questions, the
// rework-mode request, SP off) and the SP-off wait's data byte; no frame erases, programs or
// writes a status register, and the report names every register write its record holds.
TEST_F(TconctlReportTest, WritesNothingButTheStepsItNames) {
    UsePanel();
    const fs::path file = Scratch("report.txt");
    ASSERT_EQ(Tconctl({"report", file.string()}).exitCode, 0);
    const std::string report = testsupport::ReadFileText(file);
    const std::string named = Section(report, "Writes in the record");
    EXPECT_NE(named.find("Nothing was written to the flash"), std::string::npos) << named;
    EXPECT_EQ(named.find("of no kind"), std::string::npos) << named;

    const std::set<std::uint32_t> selectRegs = {0x0355, 0x0134};
    const std::set<std::uint32_t> writtenRegs = {0x0355, 0x0354, 0x0134, 0x0133, 0x03ED};
    const std::set<unsigned> readingOpcodes = {0x00, 0x01, 0x02, 0x0C, 0x0E, 0x10};
    const auto writes = WritesOf(Section(report, "AUX record"));
    ASSERT_FALSE(writes.empty());
    for (const Write& write : writes) {
        SCOPED_TRACE(write.address);
        if (write.address == 0x40A6) {
            ASSERT_EQ(write.bytes.size(), 7u);
            EXPECT_EQ(readingOpcodes.count(write.bytes[0]), 1u) << "opcode " << write.bytes[0];
        } else {
            ASSERT_EQ(write.address, 0x40B1u);
            ASSERT_TRUE(write.bytes.size() == 1 || write.bytes.size() == 3);
            if (write.bytes.size() == 3) {
                const std::uint32_t reg = (write.bytes[0] << 8) | write.bytes[1];
                EXPECT_EQ(writtenRegs.count(reg), 1u) << "register " << reg;
                // The rework mark is an update's; a report never sets it.
                EXPECT_FALSE(selectRegs.count(reg) == 1 && write.bytes[2] == 0xFB);
                char line[32];
                std::snprintf(line, sizeof line, "0x%04X = 0x%02X", reg, write.bytes[2]);
                EXPECT_NE(named.find(line), std::string::npos) << line << " not named in\n"
                                                               << named;
            }
        }
    }
}

TEST_F(TconctlReportTest, CarriesNoUserOrHomeFolder) {
    UsePanel();
    const fs::path folder = panel_->folder();
    const std::string user = folder.filename().string();
    const fs::path home = testsupport::SimLibraryPath().parent_path().parent_path();
    platform::SetEnv("USER", user);
    platform::SetEnv("HOME", home.string());
    const Outcome run = Tconctl({"report", (folder / "report.txt").string()});
    platform::UnsetEnv("USER");
    platform::UnsetEnv("HOME");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = testsupport::ReadFileText(folder / "report.txt");
    EXPECT_EQ(report.find(user), std::string::npos) << user;
    EXPECT_EQ(report.find(folder.string()), std::string::npos);
    EXPECT_EQ(report.find(home.string() + "/"), std::string::npos) << home;
}

TEST(PrivateNamesTest, HidesHomesAndNamesOnlyWherePathsHoldThem) {
    const PrivateNames names({"/home/alice", "C:\\Users\\alice"}, {"alice", "lab-pc7", "x"});
    struct Case {
        const char* text;
        const char* hidden;
    };
    for (const Case& c : {
             Case{"/home/alice/src/lib.so", "~/src/lib.so"},
             Case{"cd /home/alice", "cd ~"},
             Case{"/home/alicebob/x", "/home/alicebob/x"},
             Case{"/srv/alice/x and /mnt/lab-pc7.local", "/srv/<user>/x and /mnt/<user>.local"},
             Case{"C:\\Users\\alice\\x.txt", "~\\x.txt"},
             Case{"{\"file\":\"C:\\\\Users\\\\alice\\\\j\"}", "{\"file\":\"~\\\\j\"}"},
             Case{"D:\\alice\\x", "D:\\<user>\\x"},
             Case{"/malice/alicex is alice", "/malice/alicex is alice"},
             Case{"/a/x/b", "/a/x/b"},
         }) {
        EXPECT_EQ(names.Hide(c.text), c.hidden) << c.text;
    }
}

// A record from anywhere: each write is told as what it does to the panel, and one that erases,
// programs or writes a status register, or that the tools never make, is never counted as a read.
TEST(RecordWritesTest, TellsEachWriteAsWhatItDoes) {
    const std::string record =
        "# tcon-aux-record 1\n"
        "# program: tconctl\n"
        "         5 R 00000 1 14 ok\n"
        "        17 W 040B1 3 03 55 F5 ok\n"              // select: the rework-mode question
        "        22 W 040A6 7 0E 00 02 00 00 00 81 ok\n"  // a register frame
        "        30 W 040B1 1 FF ok\n"                    // the SP-off wait's data byte
        "        31 W 040A6 7 00 00 FF 00 40 00 81 ok\n"  // a flash read
        "        40 W 040A6 7 09 00 00 00 40 00 81 ok\n"  // a sector erase
        "        41 W 040A6 7 04 00 FF 00 40 00 81 fail 0x48000014\n"  // a page program
        "        50 W 00600 1 01 ok\r\n"       // DPCD power, which the tools never write
        "        51 W 040B1 3 03 ED 10 ok\n";  // SP off
    const RecordWrites writes = WritesOfRecord(record);
    EXPECT_EQ(writes.framesThatRead, 2);
    EXPECT_EQ(writes.flashChanges.size(), 2u);
    ASSERT_EQ(writes.unknown.size(), 1u);
    EXPECT_NE(writes.unknown[0].find("W 00600 1 01"), std::string::npos);
    EXPECT_EQ(writes.dataBytes.at(0xFF), 1);
    EXPECT_EQ(writes.registers.at({0x0355, 0xF5}), 1);
    EXPECT_EQ(writes.registers.at({0x03ED, 0x10}), 1);

    const std::string told = DescribeWrites(writes);
    EXPECT_EQ(told.find("Nothing was written to the flash"), std::string::npos) << told;
    EXPECT_NE(told.find("Writes that change the flash:\n  "), std::string::npos) << told;
    EXPECT_NE(told.find("0x0355 = 0xF5"), std::string::npos) << told;
    EXPECT_NE(told.find("rework mode (a question)"), std::string::npos) << told;
    EXPECT_NE(told.find("SP control: turns SP off"), std::string::npos) << told;
    EXPECT_NE(told.find("A write of no kind the tools make:"), std::string::npos) << told;
}

TEST_F(TconctlReportTest, RefusesATakenNameOrAMissingFolderBeforeThePanelIsOpened) {
    UsePanel();
    for (const std::string taken : {"report.txt", "report.txt.record.txt"}) {
        SCOPED_TRACE(taken);
        const fs::path planted = Scratch(taken);
        std::ofstream(planted) << "keep me";
        const Outcome run = Tconctl({"report", Scratch("report.txt").string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("exists"), std::string::npos) << run.err;
        EXPECT_TRUE(panel_->TraceLines().empty());
        EXPECT_EQ(testsupport::ReadFileText(planted), "keep me");
        fs::remove(planted);
    }
    const Outcome nowhere = Tconctl({"report", Scratch("no-such-folder/report.txt").string()});
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_NE(nowhere.err.find("is not a folder"), std::string::npos) << nowhere.err;
    EXPECT_TRUE(panel_->TraceLines().empty());
}

// Where the panel cannot be reached the report is worth the most: it is written, and says why.
TEST_F(TconctlReportTest, IsWrittenWhenThePanelCannotBeReached) {
    for (const auto& layout : testsupport::NotebookLayouts()) {
        if (std::string(layout.name) == "monitor only") {
            UsePanel(testsupport::LayoutKeys(layout));
        }
    }
    ASSERT_TRUE(panel_);
    const fs::path file = Scratch("report.txt");
    const Outcome run = Tconctl({"report", file.string()});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    const std::string report = testsupport::ReadFileText(file);
    EXPECT_NE(Section(report, "What failed").find("opening the GPU AUX layer failed"),
              std::string::npos)
        << report;
    EXPECT_NE(Section(report, "Outputs the AUX layer saw").find("DisplayPort"), std::string::npos);
    EXPECT_NE(run.out.find("send the report all the same"), std::string::npos) << run.out;
    EXPECT_TRUE(panel_->TraceLines().empty());
}

}  // namespace

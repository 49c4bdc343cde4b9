// The rework tool as a station runs it: as a process, in a folder, against a panel file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "built_program.h"
#include "notebook_layouts.h"
#include "platform/module.h"
#include "platform/process.h"
#include "sim_panel_file.h"
#include "unseen_window.h"

namespace {

namespace fs = std::filesystem;

const int kModuleAnchor = 0;

class TavikRunTest : public ::testing::Test {
  protected:
    void SetUp() override { previousFolder = fs::current_path(); }
    void TearDown() override {
        fs::current_path(previousFolder);
        panel.reset();
    }

    // The factory flash: firmware 0x0120, configuration 0x0102.
    void UsePanel(nlohmann::json keys, std::uint16_t firmware = 0x0120) {
        nlohmann::json file = {
            {"flash", "panel.flash.bin"}, {"status_reg1", 0x00}, {"status_reg2", 0x00}};
        if (!keys.is_null()) {
            file.update(keys);
        }
        panel.reset();
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        factory = Bytes(Samples() / "factory.flash.bin");
        factory[0xA004] = static_cast<std::uint8_t>(firmware >> 8);
        factory[0xA005] = static_cast<std::uint8_t>(firmware);
        std::ofstream(panel->folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(factory.data()),
                   static_cast<std::streamsize>(factory.size()));
        fs::current_path(panel->folder());
    }

    int Tavik(const char* program = "tavik", int closeAfterMs = 0) {
        const fs::path folder = panel->folder();
        return platform::RunProcess(
            platform::ModuleDirectory(&kModuleAnchor) / platform::ProgramFileName(program), {},
            folder / "out.txt", folder / "err.txt", closeAfterMs);
    }

    static fs::path Samples() {
        return platform::ModuleDirectory(&kModuleAnchor).parent_path() / "samples";
    }
    static std::vector<std::uint8_t> Bytes(const fs::path& file) {
        const std::string text = testsupport::ReadFileText(file);
        return {text.begin(), text.end()};
    }
    std::vector<std::uint8_t> Flash(std::size_t from, std::size_t length) const {
        const auto all = Bytes(panel->folder() / "panel.flash.bin");
        return {all.begin() + static_cast<long>(from),
                all.begin() + static_cast<long>(from + length)};
    }
    std::string ResultFile() const {
        return testsupport::ReadFileText(panel->folder() / "Update.txt");
    }
    int Erases() const {
        const auto trace = panel->TraceLines();
        return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const auto& line) {
            return line.rfind("W 040A6 7 09", 0) == 0;
        }));
    }

    std::vector<std::uint8_t> factory;
    std::unique_ptr<testsupport::SimPanelFile> panel;
    fs::path previousFolder;
};

TEST_F(TavikRunTest, OlderPanelIsReworkedWithProtectionLiftedAndRestoredThenSkipped) {
    UsePanel({{"status_reg1", 0x1C}, {"status_reg2", 0x02}});

    EXPECT_EQ(Tavik(), 0);
    EXPECT_EQ(ResultFile(), "Rework Pass\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(Flash(0x0000, 0x4000), Bytes(Samples() / "rework_config.bin"));
    EXPECT_EQ(Flash(0x4000, 0x8000), Bytes(Samples() / "rework_code.bin"));
    EXPECT_EQ(Flash(0xC000, 0x4000),
              std::vector<std::uint8_t>(factory.begin() + 0xC000, factory.end()));
    const auto trace = panel->TraceLines();
    const auto lifted = std::find(trace.begin(), trace.end(), "W 040B1 2 00 02 ok");
    ASSERT_NE(lifted, trace.end());
    EXPECT_NE(std::find(lifted, trace.end(), "W 040B1 2 1C 02 ok"), trace.end());
    EXPECT_EQ(nlohmann::json::parse(testsupport::ReadFileText(panel->path()))["status_reg1"], 0x1C);

    // The panel now reports the carried firmware, so the next run only records a skip.
    fs::remove(panel->folder() / "trace.txt");
    EXPECT_EQ(Tavik(), 0);
    EXPECT_EQ(ResultFile(), "Rework Skip - Lastest Firmware\r\nFirmware version : 0x000013\r\n");
    EXPECT_EQ(Erases(), 0);
}

// The result file replaces a link planted under its name; what the link points at stays as it was.
TEST_F(TavikRunTest, TheResultFileReplacesALinkPlantedUnderItsName) {
    UsePanel({}, 0x0134);
    const auto victim = testsupport::PlantLinkToVictim(panel->folder(), "Update.txt");
    if (!victim) {
        GTEST_SKIP() << "this system does not let us create a symbolic link";
    }
    EXPECT_EQ(Tavik(), 0);
    EXPECT_EQ(testsupport::ReadFileText(*victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(panel->folder() / "Update.txt"));
    EXPECT_EQ(ResultFile(), "Rework Skip - Lastest Firmware\r\nFirmware version : 0x000013\r\n");
}

TEST_F(TavikRunTest, CurrentPanelIsSkippedAndNothingIsErased) {
    UsePanel({}, 0x0134);
    EXPECT_EQ(Tavik(), 0);
    EXPECT_EQ(ResultFile(), "Rework Skip - Lastest Firmware\r\nFirmware version : 0x000013\r\n");
    EXPECT_EQ(Erases(), 0);
    EXPECT_EQ(Flash(0, 0x10000), factory);
}

// A rework cut off by a power cut leaves its journal: on another panel of the model (its sink
// identification differs) tavik leaves it alone and reworks as usual and recover refuses it; on
// the panel it belongs to, recover puts the flash back byte for byte, protection included.
TEST_F(TavikRunTest, ACutReworkIsPutBackOnItsOwnPanelOnly) {
    UsePanel({{"status_reg1", 0x9C}});
    EXPECT_EQ(Tavik(), 0);
    const auto trace = panel->TraceLines();
    const auto erase = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.rfind("W 040A6 7 09", 0) == 0;
    });
    ASSERT_NE(erase, trace.end());
    const int cut = static_cast<int>(erase - trace.begin()) + 2000;

    UsePanel({{"status_reg1", 0x9C}, {"power_cut_at", cut}});
    EXPECT_NE(Tavik(), 0);
    ASSERT_EQ(panel->Journals().size(), 1u);
    const auto halfWritten = Flash(0, 0x10000);
    const fs::path folder = panel->folder();
    const auto tconctl = [&](const std::vector<std::string>& arguments) {
        return testsupport::RunBuiltProgram("tconctl", arguments, folder);
    };

    // Another panel: a sink identification of another model's, and its own factory flash.
    nlohmann::json other = nlohmann::json::parse(testsupport::ReadFileText(panel->path()));
    other.erase("power_cut_at");
    other["sink_id"] = {0, 0x1B, 0x7E, 'T', 'Q', '7', '2', '5', '9', 1, 1, 0};
    std::ofstream(panel->path(), std::ios::trunc) << other.dump();
    std::ofstream(folder / "panel.flash.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(factory.data()),
               static_cast<std::streamsize>(factory.size()));
    EXPECT_EQ(tconctl({"recover", "--yes"}).exitCode, 14);
    EXPECT_EQ(Flash(0, 0x10000), factory);
    EXPECT_EQ(Tavik(), 0);
    EXPECT_EQ(ResultFile(), "Rework Pass\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(panel->Journals().size(), 1u);

    // Back to the panel that was cut off.
    other.erase("sink_id");
    other["status_reg1"] = 0x80;  // as the cut left it: lifted
    std::ofstream(panel->path(), std::ios::trunc) << other.dump();
    std::ofstream(folder / "panel.flash.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(halfWritten.data()),
               static_cast<std::streamsize>(halfWritten.size()));
    const testsupport::ProgramOutcome recovered = tconctl({"recover", "--yes"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(Flash(0, 0x10000), factory);
    EXPECT_EQ(nlohmann::json::parse(testsupport::ReadFileText(panel->path()))["status_reg1"], 0x9C);
    EXPECT_TRUE(panel->Journals().empty());
}

// A stuck bit fails the rework's read-back, and the panel is put back as it was before the run
// (the stuck byte reads 0 there too), so the next run reworks it again.
TEST_F(TavikRunTest, StuckBitFailsTheReworkAndTheNextRunReworksAgain) {
    UsePanel({{"stuck_bits", nlohmann::json::array({{{"address", 0x0100}, {"mask", 0xFF}}})}});
    EXPECT_EQ(Tavik(), 1);
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
    std::vector<std::uint8_t> before = factory;
    before[0x0100] = 0x00;  // as the panel read it before the first erase
    EXPECT_EQ(Flash(0, 0x10000), before);

    EXPECT_EQ(Tavik(), 1);  // reworked again, not skipped
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
}

// Started as a script starts it, a run that cannot start the rework records nothing and leaves no
// earlier panel's pass behind; where nobody can see its window, it ends at once and says why
// (a close is sent only after a minute, and would show as another exit code).
TEST_F(TavikRunTest, AFailedWindowStartRecordsNothingAndWaitsOnlyForAWindowThatIsSeen) {
    struct Case {
        const char* name;
        nlohmann::json keys;
        const char* line;
    };
    const Case cases[] = {
        {"rework mode never acknowledged",
         {{"rework_ack_attempt", 0}},
         "Tavik: the TCON did not acknowledge rework mode; nothing was done\n"},
        {"AUX layer does not open",
         {{"fail_init", "init"}},
         "Tavik: the GPU AUX layer did not open: no graphics runtime serves this notebook's GPU: "
         "the tools reach panels driven by Intel graphics (Intel's control library) or AMD "
         "graphics (AMD's display library); nothing was done\n"},
        // A refusal for want of rights is named as what it is, as tconctl and zelvo name it.
        {"writes refused for want of administrator rights",
         {{"administrator", false}},
         "Tavik: the graphics runtime refuses AUX writes without administrator rights: run it "
         "from an administrator prompt; nothing was done\n"},
    };
    const FailedWindowStart expected = FailedWindowStartWithoutTerminal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel(c.keys);
        std::ofstream(panel->folder() / "Update.txt", std::ios::binary)
            << "Rework Pass\r\nFirmware version : 0x000134\r\n";
        EXPECT_EQ(Tavik("tavik", expected.waitsForAClose ? 1500 : 60000), expected.exitCode);
        EXPECT_FALSE(fs::exists(panel->folder() / "Update.txt"));
        EXPECT_EQ(Erases(), 0);
        const std::string said = testsupport::ReadTextOutput(panel->folder() / "err.txt");
        if (!expected.waitsForAClose) {
            EXPECT_EQ(said.substr(said.find("Tavik:")), c.line);
        }
    }
}

// A result that cannot be recorded is never a silent 0: the run says so and ends with 6. A folder
// under the name is neither removed nor taken for the file, and nothing is sent to the panel.
TEST_F(TavikRunTest, AResultFileThatCannotBeReplacedStopsTheRunBeforeThePanel) {
    UsePanel({});
    fs::create_directory(panel->folder() / "Update.txt");
    EXPECT_EQ(Tavik(), 6);
    EXPECT_TRUE(fs::is_directory(panel->folder() / "Update.txt"));
    EXPECT_TRUE(panel->TraceLines().empty());
    const std::string said = testsupport::ReadTextOutput(panel->folder() / "err.txt");
    EXPECT_NE(said.find("Tavik: cannot remove Update.txt: "), std::string::npos) << said;
    EXPECT_NE(said.find("; nothing was done\n"), std::string::npos) << said;
}

TEST_F(TavikRunTest, UnusableImagesStopTheToolBeforeAnythingIsErased) {
    UsePanel({});
    EXPECT_EQ(Tavik("tavik_without_code_image"), 3);
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(Erases(), 0);
    EXPECT_EQ(Flash(0, 0x10000), factory);
}

}  // namespace

namespace {

TEST_F(TavikRunTest, OnANotebookOnlyThePanelIsTalkedTo) {
    for (const auto& layout : testsupport::NotebookLayouts()) {
        SCOPED_TRACE(layout.name);
        UsePanel(testsupport::LayoutKeys(layout));
        // A panel that cannot be told apart is a failed window start, which ends as such a
        // start does where a script runs the tool.
        const FailedWindowStart unopened = FailedWindowStartWithoutTerminal();
        EXPECT_EQ(Tavik("tavik", layout.panelFound || !unopened.waitsForAClose ? 0 : 1500),
                  layout.panelFound ? 0 : unopened.exitCode);
        const auto trace = panel->TraceLines();
        EXPECT_EQ(trace.empty(), !layout.panelFound);
        EXPECT_EQ(testsupport::CallsElsewhere(trace), std::vector<std::string>{});
    }
}

}  // namespace

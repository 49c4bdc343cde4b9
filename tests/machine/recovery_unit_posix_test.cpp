// The Debian package's recovery unit: its command, run as the unit runs it at boot, puts back what
// a pass that was cut off left in its journal, and does nothing where no journal waits.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "private_system_bus.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The unit's command, its program replaced by the one built beside this test.
std::vector<std::string> UnitCommand() {
    // Reading the packaged unit file ties the test to the command line that ships. If the file
    // cannot be opened, the loop body does not run and the empty result below is returned.
    std::ifstream unit(fs::path(PANEL_SOURCE_DIR) /
                       "packaging/debian/panel-firmware-recover.service");
    for (std::string line; std::getline(unit, line);) {
        // Searching from position 0 matches at the start of the line, and the "=" in the pattern
        // keeps ExecStartPre= from matching.
        if (line.rfind("ExecStart=", 0) == 0) {
            // "ExecStart=" is 10 characters long. The rest is split on whitespace with no regard
            // for quotes, so an argument with a space in it would come out as two words.
            std::istringstream words(line.substr(10));
            std::vector<std::string> command;
            for (std::string word; words >> word;) {
                command.push_back(word);
            }
            return command;
        }
    }
    return {};
}

class RecoveryUnitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        command_ = UnitCommand();
        // Has to be fatal: the next lines index the first two words, and UnitCommand returns an
        // empty vector when it finds no command.
        ASSERT_GE(command_.size(), 2u);
        EXPECT_EQ(command_[0], "/usr/bin/tconctl");
        EXPECT_EQ(command_[1], "recover");
        // RunBuiltProgram takes the program's name separately, so command_ keeps the arguments
        // alone, beginning with "recover".
        command_.erase(command_.begin());
    }
    void TearDown() override {
        // panel_ is null until UsePanel has run, and previous_ is empty until then.
        if (panel_) {
            fs::current_path(previous_);
        }
    }

    void UsePanel(const nlohmann::json& keys) {
        nlohmann::json panel = {{"flash", "panel.flash.bin"},
                                {"rework_mode", true},
                                {"status_reg1", 0x1C},
                                {"status_reg2", 0x02}};
        // Keys given by the caller win over the defaults above, and new ones such as power_cut_at
        // are added.
        panel.update(keys);
        panel_ = std::make_unique<testsupport::SimPanelFile>(panel);
        factory_ = Bytes(0x10000, 0x05);
        // The stream is a temporary, closed at the end of this statement, so the whole image is in
        // the file before a program opens it.
        std::ofstream(panel_->folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(factory_.data()),
                   static_cast<std::streamsize>(factory_.size()));
        std::ofstream vec(panel_->folder() / "code.vec", std::ios::binary);
        for (std::size_t i = 0; i < 0x7000; ++i) {
            // The first two bytes are a big-endian length: 0x7000 - 8 = 0x6FF8, hence 6F and F8.
            // The rest is a pattern that wraps at 256; byte 2 is 2 * 11 + 3 = 0x19.
            const unsigned byte = i == 0 ? 0x6F : i == 1 ? 0xF8 : (i * 11 + 3) & 0xFF;
            char line[8];
            std::snprintf(line, sizeof line, "%02X\r\n", byte);
            vec << line;
        }
        previous_ = fs::current_path();
        fs::current_path(panel_->folder());
    }
    // Cuts an update in the middle of its transactions: some sectors erased, the journal kept.
    void CutAnUpdate() {
        // A whole update is run first to count its transactions. The second panel starts from the
        // same image and is cut at three fifths of that count, so 1000 transactions would give a
        // cut at 600.
        UsePanel(nlohmann::json::object());
        ASSERT_EQ(Update(), 0);
        const std::size_t transactions = panel_->TraceLines().size();
        fs::current_path(previous_);
        panel_.reset();  // its destructor clears the variable that the next one sets
        UsePanel({{"power_cut_at", transactions * 3 / 5}});
        ASSERT_EQ(Update(), 77);
        // Shows that the cut fell after the flash had begun to change; otherwise the recovery
        // would have nothing to prove.
        ASSERT_NE(Flash(), factory_);
        ASSERT_EQ(panel_->Journals().size(), 1u);
        panel_->Change({{"power_cut_at", nullptr}});
    }
    int Update() {
        return testsupport::RunBuiltProgram("tconctl", {"update", "--yes", "code.vec"},
                                            panel_->folder())
            .exitCode;
    }
    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(panel_->folder() / "panel.flash.bin");
        return {text.begin(), text.end()};
    }
    nlohmann::json RunUnit() {
        last_ = testsupport::RunBuiltProgram("tconctl", command_, panel_->folder(), "unit.");
        // With exceptions off, output that is not JSON gives a discarded value. Calling value() on
        // it then throws, which gtest reports as a failure.
        return nlohmann::json::parse(last_.out, nullptr, false);
    }

    std::vector<std::string> command_;
    std::unique_ptr<testsupport::SimPanelFile> panel_;
    Bytes factory_;
    fs::path previous_;
    testsupport::ProgramOutcome last_{};
};

TEST_F(RecoveryUnitTest, AJournalLeftByACutIsPutBack) {
    // A fatal assertion inside a helper returns from the helper alone; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(CutAnUpdate());
    const nlohmann::json answer = RunUnit();
    EXPECT_EQ(last_.exitCode, 0) << last_.errAsWritten;
    EXPECT_EQ(answer.value("outcome", ""), "recovered") << last_.out;
    EXPECT_EQ(Flash(), factory_);
    EXPECT_EQ(panel_->Keys()["status_reg1"], 0x1C);
    EXPECT_TRUE(panel_->Journals().empty());
}

TEST_F(RecoveryUnitTest, WithoutAJournalItWritesNothing) {
    UsePanel(nlohmann::json::object());
    const nlohmann::json answer = RunUnit();
    EXPECT_EQ(last_.exitCode, 0) << last_.errAsWritten;
    EXPECT_EQ(answer.value("outcome", ""), "nothing to recover") << last_.out;
    EXPECT_EQ(Flash(), factory_);
    EXPECT_EQ(panel_->Keys()["status_reg1"], 0x1C);
    EXPECT_TRUE(panel_->Journals().empty());
}

// On a low battery at boot the journal stays for a later boot, plugged in.
TEST_F(RecoveryUnitTest, OnALowBatteryTheJournalWaitsForTheNextBoot) {
    ASSERT_NO_FATAL_FAILURE(CutAnUpdate());
    const Bytes cut = Flash();
    {
        // On battery, at 4 %, in state 2. The inner block ends the bus's life before the second
        // RunUnit, which therefore does not meet this battery.
        const machinetest::PrivateSystemBus bus({true, 4, 2});
        ASSERT_TRUE(bus.Ready()) << bus.Problem();
        const nlohmann::json answer = RunUnit();
        EXPECT_EQ(last_.exitCode, 20) << last_.errAsWritten;
        EXPECT_EQ(answer.value("outcome", ""), "low power") << last_.out;
        EXPECT_NE(answer.value("detail", "").find("plug the notebook in"), std::string::npos);
    }
    // The refused run must leave the half-written flash and its journal as they were, since the
    // later run recovers from both.
    EXPECT_EQ(Flash(), cut);
    EXPECT_EQ(panel_->Journals().size(), 1u);
    EXPECT_EQ(RunUnit().value("outcome", ""), "recovered") << last_.out;
    EXPECT_EQ(Flash(), factory_);
}

}  // namespace

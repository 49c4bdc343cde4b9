// The state a verified pass replaced, kept as the panel's previous state, and `tconctl rollback`
// that writes it back: the real programs on a simulated panel, the flash file and the panel file
// read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "platform/module.h"
#include "sim_panel_file.h"

// Named: the test files are built as one unit, and their anonymous namespaces share one scope.
namespace previous_state_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Outcome = testsupport::ProgramOutcome;

const int kModuleAnchor = 0;
constexpr std::uint8_t kProtected = 0x9C;
constexpr int kPowerCutExitCode = 77;
constexpr int kJournalWaits = 14;
constexpr int kNoPreviousState = 21;
const std::string kEraseFrame = "W 040A6 7 09 ";

Bytes FileBytes(const fs::path& file) {
    const std::string text = testsupport::ReadFileText(file);
    return {text.begin(), text.end()};
}

// A code image of `size` bytes carrying firmware `version`, its length field covering all of it.
Bytes CodeImage(std::size_t size, std::uint16_t version, std::uint8_t seed) {
    Bytes bytes = test_support::Pattern(size, seed);
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    bytes[0x6004] = static_cast<std::uint8_t>(version >> 8);
    bytes[0x6005] = static_cast<std::uint8_t>(version);
    return bytes;
}

Bytes ConfigImage() {
    Bytes bytes = test_support::Pattern(0x4000 - 0x10, 0x31);
    bytes[0] = 0xA5;
    bytes[1] = 0xF0;
    bytes[0x2DA] = 0x01;
    bytes[0x2DB] = 0x07;
    return bytes;
}

class PreviousStateTest : public ::testing::Test {
  protected:
    // The factory flash (firmware 0x0120, configuration 0x0102), in rework mode, protected.
    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        panel.reset();
        nlohmann::json file = {{"flash", "panel.flash.bin"},
                               {"rework_mode", true},
                               {"status_reg1", kProtected},
                               {"status_reg2", 0x02}};
        file.update(keys);
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        WriteFile("panel.flash.bin", factory);
        WriteVec("code.vec", CodeImage(0x7000, 0x0134, 0x57));
        WriteVec("newer.vec", CodeImage(0x7000, 0x0135, 0x63));
        WriteVec("cfg.vec", ConfigImage());
        WriteFile("copy.bin", test_support::Pattern(0x3000, 0x99));
    }

    fs::path In(const std::string& name) const { return panel->folder() / name; }

    void WriteFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream(In(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    void WriteVec(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(In(name), std::ios::binary | std::ios::trunc);
        char record[8];
        for (const auto byte : bytes) {
            std::snprintf(record, sizeof record, "%02X\n", byte);
            out << record;
        }
    }

    Bytes Flash() const { return FileBytes(In("panel.flash.bin")); }

    // The files named in the panel's folder go in with its path.
    Outcome Run(const std::string& program, std::vector<std::string> arguments) const {
        for (std::string& argument : arguments) {
            if (argument.ends_with(".vec") || argument.ends_with(".bin")) {
                argument = In(argument).string();
            }
        }
        return testsupport::RunBuiltProgram(program, arguments, panel->folder());
    }
    Outcome Rollback() const { return Run("tconctl", {"rollback", "--yes"}); }

    std::vector<fs::path> Kept(const char* extension) const {
        std::vector<fs::path> files;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(In("tcon-state"), missing)) {
            if (entry.path().extension() == extension) {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    std::vector<fs::path> PreviousStates() const { return Kept(".previous"); }

    std::size_t Erases(std::size_t fromLine = 0) const {
        const auto trace = panel->TraceLines();
        return static_cast<std::size_t>(
            std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(fromLine), trace.end(),
                          [](const std::string& line) { return line.starts_with(kEraseFrame); }));
    }

    const Bytes factory = [] {
        Bytes bytes = FileBytes(platform::ModuleDirectory(&kModuleAnchor).parent_path() /
                                "samples" / "factory.flash.bin");
        bytes[0xA004] = 0x01;
        bytes[0xA005] = 0x20;
        return bytes;
    }();
    std::unique_ptr<testsupport::SimPanelFile> panel;
};

struct PassCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    const char* sectors;
    nlohmann::json firmware;       // the previous state's, as info reports it
    nlohmann::json configuration;  // ditto
};

const std::vector<PassCase> kPasses = {
    {"ZelvoCodeUpdate", "zelvo", {"/f", "code.vec"}, "0x004000-0x00AFFF", 0x0120, nullptr},
    {"ZelvoConfigurationUpdate",
     "zelvo",
     {"/cfg", "/f", "cfg.vec"},
     "0x000000-0x003FFF",
     nullptr,
     0x0102},
    {"TconctlUpdate",
     "tconctl",
     {"update", "code.vec", "--yes"},
     "0x004000-0x00AFFF",
     0x0120,
     nullptr},
    {"TconctlRestore",
     "tconctl",
     {"restore", "copy.bin", "--from", "0x4000", "--yes"},
     "0x004000-0x006FFF",
     nullptr,
     nullptr},
    {"TavikRework", "tavik", {}, "0x000000-0x00BFFF", 0x0120, 0x0102},
};

void PrintTo(const PassCase& c, std::ostream* out) {
    *out << c.name;
}

// One program's pass a test, so that they run side by side.
class EveryVerifiedPassTest : public PreviousStateTest,
                              public ::testing::WithParamInterface<PassCase> {};

// Every program's verified pass keeps what it replaced; a rollback writes that back byte for byte
// with the status registers as that pass first read them, and keeps what it replaced in turn, so
// that a second rollback undoes the first.
TEST_P(EveryVerifiedPassTest, CanBeRolledBackAndTheRollbackUndone) {
    const PassCase& c = GetParam();
    UsePanel();
    const Outcome pass = Run(c.program, c.arguments);
    ASSERT_EQ(pass.exitCode, 0) << pass.err;
    const Bytes after = Flash();
    ASSERT_NE(after, factory);
    ASSERT_EQ(PreviousStates().size(), 1u);

    // info and devices tell what is kept.
    const Outcome info = Run("tconctl", {"info", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json states = nlohmann::json::parse(info.out)["previous_states"];
    ASSERT_EQ(states.size(), 1u) << info.out;
    EXPECT_EQ(fs::path(states[0]["file"].get<std::string>()), PreviousStates().front());
    EXPECT_EQ(states[0]["sectors"], c.sectors);
    EXPECT_EQ(states[0]["firmware_version"], c.firmware);
    EXPECT_EQ(states[0]["configuration_version"], c.configuration);
    EXPECT_EQ(states[0]["kept_at"].get<std::string>().size(), 20u) << states[0];
    EXPECT_EQ(states[0]["problem"], "");
    const Outcome devices = Run("tconctl", {"devices"});
    EXPECT_NE(devices.out.find("Previous state        : " + PreviousStates().front().string() +
                               " (" + c.sectors),
              std::string::npos)
        << devices.out;

    // Someone changes the protection after the pass: the rollback writes back the pair the
    // pass first read, and the second rollback the pair the first one first read.
    panel->Change({{"status_reg1", 0x80}});
    const Outcome back = Rollback();
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_NE(back.out.find("Rolled back " + std::string(c.sectors)), std::string::npos)
        << back.out;
    EXPECT_EQ(Flash(), factory);
    EXPECT_EQ(panel->Keys()["status_reg1"], kProtected);
    EXPECT_TRUE(Kept(".journal").empty());
    ASSERT_EQ(PreviousStates().size(), 1u);

    const Outcome undone = Rollback();
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(Flash(), after);
    EXPECT_EQ(panel->Keys()["status_reg1"], 0x80);
    EXPECT_EQ(PreviousStates().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Passes, EveryVerifiedPassTest, ::testing::ValuesIn(kPasses),
                         [](const ::testing::TestParamInfo<PassCase>& info) {
                             return std::string(info.param.name);
                         });

// One previous state per panel: the next verified pass replaces it, so a rollback after two
// updates gives the first update's firmware, not the factory's.
TEST_F(PreviousStateTest, UpdateAThenBThenRollbackGivesA) {
    UsePanel();
    ASSERT_EQ(Run("tconctl", {"update", "code.vec", "--yes"}).exitCode, 0);
    const Bytes a = Flash();
    ASSERT_EQ(Run("tconctl", {"update", "newer.vec", "--yes"}).exitCode, 0);
    ASSERT_NE(Flash(), a);
    ASSERT_EQ(PreviousStates().size(), 1u);

    const Outcome run = Run("tconctl", {"rollback", "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json answer = nlohmann::json::parse(run.out);
    EXPECT_EQ(answer["outcome"], "rolled back");
    EXPECT_EQ(answer["sectors"], "0x004000-0x00AFFF");
    EXPECT_EQ(answer["journal"], "");
    EXPECT_EQ(fs::path(answer["previous"].get<std::string>()), PreviousStates().front());
    EXPECT_EQ(answer["exit_code"], 0);
    EXPECT_EQ(Flash(), a);

    // A pass over other sectors replaces it too: one previous state per panel, whatever it covers.
    const Bytes rolledBack = Flash();
    ASSERT_EQ(Run("zelvo", {"/cfg", "/f", "cfg.vec"}).exitCode, 0);
    ASSERT_EQ(PreviousStates().size(), 1u);
    ASSERT_EQ(Rollback().exitCode, 0);
    EXPECT_EQ(Flash(), rolledBack);
}

// A pass that writes what the panel holds already changes nothing, whether it rewrites every sector
// (zelvo) or leaves them alone (tconctl): the firmware before the last real change stays the one a
// rollback gives.
TEST_F(PreviousStateTest, AReinstallKeepsThePreviousStateOfTheLastChange) {
    UsePanel();
    ASSERT_EQ(Run("tconctl", {"update", "code.vec", "--yes"}).exitCode, 0);
    const Bytes updated = Flash();
    const fs::path kept = PreviousStates().at(0);
    const std::string keptText = testsupport::ReadFileText(kept);
    ASSERT_EQ(Run("zelvo", {"/f", "code.vec"}).exitCode, 0);
    ASSERT_EQ(Run("tconctl", {"update", "code.vec", "--yes", "--allow-reinstall"}).exitCode, 0);
    EXPECT_EQ(Flash(), updated);
    EXPECT_EQ(PreviousStates(), std::vector<fs::path>{kept});
    EXPECT_EQ(testsupport::ReadFileText(kept), keptText);
    ASSERT_EQ(Rollback().exitCode, 0);
    EXPECT_EQ(Flash(), factory);
}

// What a rollback refuses, with nothing written: no state kept at all (told before the panel is
// opened), another panel's state (a station's next panel of the same model), and a journal that
// an unfinished pass left (recover comes first; after it the rollback works).
TEST_F(PreviousStateTest, RefusesWhatIsNotThisPanelsOrWhileAJournalWaits) {
    UsePanel();
    const Outcome none = Run("tconctl", {"rollback", "--yes", "--json"});
    EXPECT_EQ(none.exitCode, kNoPreviousState) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out)["outcome"], "nothing to roll back");
    EXPECT_TRUE(panel->TraceLines().empty());

    ASSERT_EQ(Run("tconctl", {"update", "code.vec", "--yes"}).exitCode, 0);
    const Bytes updated = Flash();
    // Another panel of the model: its own configuration region.
    Bytes another = updated;
    another[0x0100] ^= 0x5A;
    WriteFile("panel.flash.bin", another);
    std::size_t sent = panel->TraceLines().size();
    const Outcome refused = Rollback();
    EXPECT_EQ(refused.exitCode, kNoPreviousState);
    EXPECT_NE(refused.err.find("is another panel's"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
    EXPECT_EQ(Flash(), another);
    EXPECT_EQ(Erases(sent), 0u);
    WriteFile("panel.flash.bin", updated);

    // The second update cut halfway between its first erase and its end, measured on a clean run
    // of the same two updates.
    sent = panel->TraceLines().size();
    ASSERT_EQ(Run("tconctl", {"update", "newer.vec", "--yes"}).exitCode, 0);
    const auto trace = panel->TraceLines();
    const auto erase =
        std::find_if(trace.begin() + static_cast<std::ptrdiff_t>(sent), trace.end(),
                     [](const std::string& l) { return l.starts_with(kEraseFrame); });
    ASSERT_NE(erase, trace.end());
    const auto cutAt =
        (static_cast<int>(erase - trace.begin() - static_cast<std::ptrdiff_t>(sent)) + 1 +
         static_cast<int>(trace.size() - sent)) /
        2;
    UsePanel();
    ASSERT_EQ(Run("tconctl", {"update", "code.vec", "--yes"}).exitCode, 0);
    panel->Change({{"power_cut_at", cutAt}});
    ASSERT_EQ(Run("tconctl", {"update", "newer.vec", "--yes"}).exitCode, kPowerCutExitCode);
    panel->Change({{"power_cut_at", nullptr}});
    ASSERT_EQ(Kept(".journal").size(), 1u);
    const Bytes cut = Flash();
    sent = panel->TraceLines().size();
    const Outcome waits = Run("tconctl", {"rollback", "--yes", "--json"});
    EXPECT_EQ(waits.exitCode, kJournalWaits);
    const nlohmann::json answer = nlohmann::json::parse(waits.out);
    EXPECT_EQ(answer["outcome"], "journal waits");
    EXPECT_EQ(fs::path(answer["journal"].get<std::string>()), Kept(".journal").front());
    EXPECT_NE(answer["detail"].get<std::string>().find("run tconctl recover first"),
              std::string::npos);
    EXPECT_EQ(Flash(), cut);
    EXPECT_EQ(Erases(sent), 0u);

    ASSERT_EQ(Run("tconctl", {"recover", "--yes"}).exitCode, 0);
    EXPECT_EQ(Flash(), updated);
    ASSERT_EQ(Rollback().exitCode, 0);
    EXPECT_EQ(Flash(), factory);
}

}  // namespace previous_state_test

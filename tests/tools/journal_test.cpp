// What the journal of a pass leaves behind and what puts it back: the real programs on a
// simulated panel cut off at points of their pass, then `tconctl recover` or the same program
// again; a journal of one panel before another panel; and journals that cannot be kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

using test_support::Pattern;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Outcome = testsupport::ProgramOutcome;

constexpr std::uint8_t kLockedAndProtected = 0x9C;  // status register 1 with block protection set
constexpr int kPowerCutExitCode = 77;               // what a run ended by "power_cut_at" exits with
constexpr int kJournalNotKept = 14;
const std::string kEraseFrame = "W 040A6 7 09 ";

struct Pass {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    std::uint32_t from;  // what a finished pass has written: its bytes from here
};

class JournalTest : public ::testing::Test {
  protected:
    // A 64 KiB flash of known bytes, the TCON in rework mode at every power-on, protected.
    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        panel.reset();
        nlohmann::json file = {{"flash", "panel.flash.bin"},
                               {"rework_mode", true},
                               {"status_reg1", kLockedAndProtected},
                               {"status_reg2", 0x02}};
        file.update(keys);
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        WriteFile("panel.flash.bin", flash);
        WriteFile("copy.bin", copy);
        WriteVec("code.vec", code);
        WriteVec("cfg.vec", config);
    }

    void ChangePanel(const nlohmann::json& keys) { panel->Change(keys); }

    nlohmann::json PanelFile() const { return panel->Keys(); }

    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(panel->folder() / "panel.flash.bin");
        return {text.begin(), text.end()};
    }

    void WriteFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream(panel->folder() / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    void WriteVec(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(panel->folder() / name, std::ios::binary | std::ios::trunc);
        char record[8];
        for (const auto byte : bytes) {
            std::snprintf(record, sizeof record, "%02X\n", byte);
            out << record;
        }
    }

    Outcome Run(const std::string& program, const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram(program, arguments, panel->folder());
    }
    // The pass's files are in the panel's folder.
    Outcome Run(const Pass& pass) const {
        std::vector<std::string> arguments = pass.arguments;
        for (std::string& argument : arguments) {
            if (argument.ends_with(".vec") || argument.ends_with(".bin")) {
                argument = (panel->folder() / argument).string();
            }
        }
        return Run(pass.program, arguments);
    }

    // What a finished pass leaves in the flash; a configuration update fills its last sector from
    // its buffer past the image's end, which is taken as `actual` has it.
    Bytes Finished(const Pass& pass, const Bytes& actual) const {
        Bytes expected = flash;
        if (pass.from == 0) {
            std::copy(actual.begin() + 0x4000 - 0x10, actual.begin() + 0x4000,
                      expected.begin() + 0x4000 - 0x10);
        }
        const Bytes& bytes = pass.arguments.front() == "restore" ? copy
                             : pass.from == 0                    ? config
                                                                 : code;
        std::copy(bytes.begin(), bytes.end(), expected.begin() + pass.from);
        return expected;
    }

    // Where a clean run of the pass writes the status registers back as first read.
    int ProtectionBack() const {
        const auto trace = panel->TraceLines();
        const auto back = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& line) {
            return line.starts_with("W 040B1 2 9C 02");
        });
        EXPECT_NE(back, trace.rend());
        return static_cast<int>(trace.rend() - back);
    }

    // Where a clean run of the pass makes its first erase and its last AUX call.
    // The pass cut by a power cut halfway between its first erase (`erase`) and its end, and the
    // panel powered again: the journals then waiting.
    std::vector<fs::path> CutHalfway(const Pass& pass, int erase, int end) {
        UsePanel({{"power_cut_at", (erase + end) / 2}});
        EXPECT_EQ(Run(pass).exitCode, kPowerCutExitCode);
        ChangePanel({{"power_cut_at", nullptr}});
        return panel->Journals();
    }

    std::pair<int, int> EraseAndEnd(const Pass& pass) {
        UsePanel();
        const Outcome clean = Run(pass);
        EXPECT_EQ(clean.exitCode, 0) << clean.err;
        const auto trace = panel->TraceLines();
        const auto erase = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
            return line.starts_with(kEraseFrame);
        });
        EXPECT_NE(erase, trace.end());
        return {static_cast<int>(erase - trace.begin()) + 1, static_cast<int>(trace.size())};
    }

    const Bytes flash = Pattern(0x10000, 0x05);
    const Bytes copy = Pattern(0x3000, 0x99);
    Bytes code = [] {
        Bytes bytes = Pattern(0x7000, 0x57);
        bytes[0] = static_cast<std::uint8_t>((0x7000 - 8) >> 8);
        bytes[1] = static_cast<std::uint8_t>(0x7000 - 8);
        return bytes;
    }();
    Bytes config = [] {
        Bytes bytes = Pattern(0x4000 - 0x10, 0x31);
        bytes[0] = 0xA5;
        bytes[1] = 0xF0;
        return bytes;
    }();
    std::unique_ptr<testsupport::SimPanelFile> panel;
};

const std::vector<Pass> kPasses = {
    {"code update", "zelvo", {"/f", "code.vec"}, 0x4000},
    {"configuration update", "zelvo", {"/cfg", "/f", "cfg.vec"}, 0x0000},
    {"restore", "tconctl", {"restore", "copy.bin", "--from", "0x4000", "--yes"}, 0x4000},
    {"tconctl update", "tconctl", {"update", "code.vec", "--yes"}, 0x4000},
};

// After a cut at the first erase, in the middle of the pass, and near its end, the journal is
// there; `tconctl recover` puts the flash back byte for byte with the status registers as first
// read, and the same program run again finishes the pass, protected again, from the journal's
// backup rather than from the half-written flash.
class CutPassTest : public JournalTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CutPassTest, IsPutBackByRecoverOrFinishedByTheSameProgram) {
    {
        const Pass& pass = kPasses[GetParam()];
        const auto [erase, end] = EraseAndEnd(pass);
        // Also in the write that puts the protection back: the pass had verified, and its
        // journal, marked so, stays until the registers are back.
        const int protectionBack = ProtectionBack();
        for (const int cut : {erase, (erase + end) / 2, end - 30, protectionBack}) {
            for (const bool recover : {true, false}) {
                SCOPED_TRACE(std::string(pass.name) + ", cut at call " + std::to_string(cut) +
                             (recover ? ", then recover" : ", then the same again"));
                UsePanel({{"power_cut_at", cut}});
                EXPECT_EQ(Run(pass).exitCode, kPowerCutExitCode);
                ASSERT_EQ(panel->Journals().size(), 1u);
                ChangePanel({{"power_cut_at", nullptr}});

                const Outcome after = recover ? Run("tconctl", {"recover", "--yes"}) : Run(pass);
                EXPECT_EQ(after.exitCode, 0) << after.err;
                EXPECT_EQ(Flash(),
                          recover && cut != protectionBack ? flash : Finished(pass, Flash()));
                EXPECT_EQ(PanelFile()["status_reg1"], kLockedAndProtected);
                EXPECT_EQ(PanelFile()["status_reg2"], 0x02);
                EXPECT_TRUE(panel->Journals().empty());
            }
        }
    }
}

std::string PassName(const ::testing::TestParamInfo<std::size_t>& info) {
    static const char* const kNames[] = {"CodeUpdate", "ConfigurationUpdate", "Restore",
                                         "TconctlUpdate"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Passes, CutPassTest, ::testing::Range<std::size_t>(0, 4), PassName);

// A rework station changes panels: a journal left by one panel is refused by recover on another
// panel of the same model (its configuration differs), and an update of that panel leaves the
// journal alone and works as usual; back on the first panel, recover puts it back.
TEST_F(JournalTest, AJournalOfOnePanelNeverReachesAnother) {
    const Pass& update = kPasses[0];
    const auto [erase, end] = EraseAndEnd(update);
    const auto journals = CutHalfway(update, erase, end);
    const Bytes halfWritten = Flash();
    ASSERT_EQ(journals.size(), 1u);
    // info says that a journal waits, and whose it is.
    const Outcome info = Run("tconctl", {"info", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json told = nlohmann::json::parse(info.out)["journals"];
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(fs::path(told[0]["file"].get<std::string>()), journals.front());
    EXPECT_EQ(told[0]["program"], "zelvo");
    EXPECT_EQ(told[0]["sectors"], "0x004000-0x00AFFF");
    EXPECT_EQ(told[0]["sink_id"], "001b7e545137323531010100");
    // And devices, from the folder alone: the panel is not opened and nothing reaches it.
    const std::size_t sent = panel->TraceLines().size();
    const Outcome devices = Run("tconctl", {"devices"});
    EXPECT_NE(devices.out.find("Journal waiting       : " + journals.front().string() +
                               " (left by zelvo, 0x004000-0x00AFFF, panel "
                               "001b7e545137323531010100): run tconctl recover\n"),
              std::string::npos)
        << devices.out;
    EXPECT_EQ(panel->TraceLines().size(), sent);

    struct Other {
        const char* name;
        nlohmann::json keys;
        std::size_t byteChanged;  // in the flash
    };
    for (const Other& other :
         {Other{"its configuration differs", {}, 0x0100},
          Other{"its sink identification differs",
                {{"sink_id", {0, 0x1B, 0x7E, 'T', 'Q', '7', '2', '5', '2', 1, 1, 0}}},
                0}}) {
        SCOPED_TRACE(other.name);
        Bytes another = flash;
        another[other.byteChanged] ^= 0x5A;
        WriteFile("panel.flash.bin", another);
        ChangePanel(other.keys.empty() ? nlohmann::json{{"sink_id", nullptr}} : other.keys);

        const Outcome refused = Run("tconctl", {"recover", "--yes"});
        EXPECT_EQ(refused.exitCode, kJournalNotKept);
        EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
        EXPECT_EQ(Flash(), another);

        EXPECT_EQ(Run(update).exitCode, 0);
        Bytes updated = another;
        std::copy(code.begin(), code.end(), updated.begin() + 0x4000);
        EXPECT_EQ(Flash(), updated);
        EXPECT_EQ(panel->Journals(), journals);
    }

    WriteFile("panel.flash.bin", halfWritten);
    ChangePanel({{"sink_id", nullptr}});
    const Outcome recovered = Run("tconctl", {"recover", "--yes", "--json"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    const nlohmann::json answer = nlohmann::json::parse(recovered.out);
    EXPECT_EQ(answer["outcome"], "recovered");
    EXPECT_EQ(answer["sectors"], "0x004000-0x00AFFF");
    EXPECT_EQ(Flash(), flash);
    EXPECT_TRUE(panel->Journals().empty());
}

// A journal that was changed on the disk is refused as damaged by recover and by the next pass,
// and nothing reaches the panel: not its bytes, not its status registers, not an erase.
TEST_F(JournalTest, ADamagedJournalIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::function<std::string(nlohmann::json&)> damage;  // the journal's new text
    };
    const auto changed = [](const char* pointer, nlohmann::json value) {
        return [pointer, value](nlohmann::json& journal) {
            journal[nlohmann::json::json_pointer(pointer)] = value;
            return journal.dump(1);
        };
    };
    const std::vector<Case> cases = {
        {"its first status register changed", changed("/status/0", 0x80)},
        {"its base a sector on", changed("/base", 0x5000)},
        {"its base where 32 bits wrap", changed("/base", 0xFFFFF000u)},
        {"its base negative", changed("/base", -4096)},
        {"its base fractional", changed("/base", 16384.5)},
        {"its base past the flash", changed("/base", 0x10000)},
        {"its sink identification changed", changed("/panel/sink_id", "001b7e545137323532010100")},
        {"its stage changed", changed("/stage", "written and verified")},
        {"cut short",
         [](nlohmann::json& journal) {
             const std::string text = journal.dump(1);
             return text.substr(0, text.size() / 2);
         }},
    };
    // One cut, its flash, status registers and journal set up again for each case.
    const Pass& pass = kPasses[3];
    const auto [erase, end] = EraseAndEnd(pass);
    const auto journals = CutHalfway(pass, erase, end);
    ASSERT_EQ(journals.size(), 1u);
    const std::string kept = testsupport::ReadFileText(journals.front());
    const Bytes cutFlash = Flash();
    const nlohmann::json cutStatus = {{"status_reg1", PanelFile()["status_reg1"]},
                                      {"status_reg2", PanelFile()["status_reg2"]}};
    for (const Case& c : cases) {
        for (const bool recover : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (recover ? ", then recover" : ", then the pass"));
            WriteFile("panel.flash.bin", cutFlash);
            ChangePanel(cutStatus);
            nlohmann::json journal = nlohmann::json::parse(kept);
            const std::string damaged = c.damage(journal);
            std::ofstream(journals.front(), std::ios::binary | std::ios::trunc) << damaged;
            const std::size_t sent = panel->TraceLines().size();

            const Outcome refused = recover ? Run("tconctl", {"recover", "--yes"}) : Run(pass);
            EXPECT_EQ(refused.exitCode, kJournalNotKept) << refused.err;
            EXPECT_NE(refused.err.find("is damaged"), std::string::npos) << refused.err;
            EXPECT_EQ(refused.err.find("another panel"), std::string::npos) << refused.err;
            const auto trace = panel->TraceLines();
            EXPECT_TRUE(std::none_of(
                trace.begin() + static_cast<std::ptrdiff_t>(sent), trace.end(),
                [](const std::string& line) { return line.starts_with(kEraseFrame); }));
            EXPECT_TRUE(Flash() == cutFlash);
            EXPECT_EQ(PanelFile()["status_reg1"], cutStatus["status_reg1"]);
            EXPECT_EQ(PanelFile()["status_reg2"], cutStatus["status_reg2"]);
            EXPECT_EQ(panel->Journals(), journals);
            EXPECT_TRUE(testsupport::ReadFileText(journals.front()) == damaged);
        }
    }
}

// A journal left by the version before every field was digested (format 1, the bytes' digest
// alone) still puts its panel back after an upgrade.
TEST_F(JournalTest, AJournalOfTheEarlierFormatIsRecovered) {
    const Pass& pass = kPasses[0];
    const auto [erase, end] = EraseAndEnd(pass);
    const auto journals = CutHalfway(pass, erase, end);
    ASSERT_EQ(journals.size(), 1u);
    nlohmann::json journal = nlohmann::json::parse(testsupport::ReadFileText(journals.front()));
    // What the earlier version wrote: none of the fields added since, its stage in its words.
    journal.erase("journal_crc32");
    journal.erase("image_pages_crc32");
    journal["panel"].erase("edid_id");
    journal["stage"] = "before the first erase";
    journal["journal"] = 1;
    std::ofstream(journals.front(), std::ios::binary | std::ios::trunc) << journal.dump(1);

    const Outcome recovered = Run("tconctl", {"recover", "--yes"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(Flash(), flash);
    EXPECT_EQ(PanelFile()["status_reg1"], kLockedAndProtected);
    EXPECT_TRUE(panel->Journals().empty());
}

// Where the journal cannot be kept, nothing is erased: the panel sees no erase, the flash is as it
// was, and the program says why (zelvo in its run log).
TEST_F(JournalTest, NothingIsErasedWhenTheJournalCannotBeKept) {
    struct Case {
        const char* name;
        // Spoils the journals' folder, where a run cut off at its first erase left its journal.
        std::function<bool(const fs::path& folder, const fs::path& journal)> spoil;
    };
    const std::vector<Case> cases = {
        {"a file where the journals' folder goes",
         [](const fs::path& folder, const fs::path&) {
             fs::remove_all(folder);
             std::ofstream(folder) << "not a folder";
             return true;
         }},
        {"a file under the journal's name that is not a journal",
         [](const fs::path&, const fs::path& journal) {
             std::ofstream(journal, std::ios::trunc) << "{\"journal\": 1}";
             return true;
         }},
        {"a link planted under the journal's name",
         [](const fs::path& folder, const fs::path& journal) {
             std::ofstream(folder.parent_path() / "victim.txt") << "keep me";
             fs::remove(journal);
             std::error_code failed;
             fs::create_symlink(folder.parent_path() / "victim.txt", journal, failed);
             return !failed;
         }},
    };
    for (const Pass& pass : kPasses) {
        const int erase = EraseAndEnd(pass).first;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pass.name) + ", " + c.name);
            UsePanel({{"power_cut_at", erase}});
            Run(pass);
            ChangePanel({{"power_cut_at", nullptr}});
            const auto journals = panel->Journals();
            ASSERT_EQ(journals.size(), 1u);
            if (!c.spoil(panel->folder() / "tcon-state", journals.front())) {
                continue;  // no links on this system
            }
            const std::size_t before = panel->TraceLines().size();
            const Bytes flashBefore = Flash();

            const fs::path log = panel->folder() / "run.log";
            platform::SetEnv("ZELVO_LOG", log.string());
            const Outcome refused = Run(pass);
            platform::UnsetEnv("ZELVO_LOG");
            EXPECT_EQ(refused.exitCode, kJournalNotKept) << refused.err;
            const auto trace = panel->TraceLines();
            EXPECT_TRUE(std::none_of(
                trace.begin() + static_cast<std::ptrdiff_t>(before), trace.end(),
                [](const std::string& line) { return line.starts_with(kEraseFrame); }));
            EXPECT_EQ(Flash(), flashBefore);
            if (std::string(pass.program) == "tconctl") {
                EXPECT_NE(refused.err.find("nothing was erased"), std::string::npos) << refused.err;
            } else {
                EXPECT_NE(testsupport::ReadFileText(log).find("); nothing was erased."),
                          std::string::npos);
            }
            if (fs::exists(panel->folder() / "victim.txt")) {
                EXPECT_EQ(testsupport::ReadFileText(panel->folder() / "victim.txt"), "keep me");
            }
        }
    }
}

// tconctl update's three outcomes, each with its exit code and its JSON object: updated and
// verified, with the sectors as they were kept in --backup as a dump that restore takes; a failure
// put back as it was (15); a dead link that leaves the journal (16) for recover to complete.
TEST_F(JournalTest, TconctlUpdateEndsUpdatedPutBackOrWithTheJournalLeft) {
    UsePanel();
    const std::string image = (panel->folder() / "code.vec").string();
    const std::string backup = (panel->folder() / "backup.bin").string();
    const Outcome updated =
        Run("tconctl", {"update", image, "--backup", backup, "--yes", "--json"});
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_EQ(nlohmann::json::parse(updated.out)["outcome"], "updated");
    const Pass& update = kPasses[3];
    EXPECT_EQ(Flash(), Finished(update, Flash()));
    const std::string kept = testsupport::ReadFileText(backup);
    EXPECT_EQ(Bytes(kept.begin(), kept.end()),
              Bytes(flash.begin() + 0x4000, flash.begin() + 0xB000));
    EXPECT_TRUE(panel->Journals().empty());

    const auto [erase, end] = EraseAndEnd(update);
    struct Case {
        const char* name;
        nlohmann::json fault;
        int exitCode;
        const char* outcome;
    };
    for (const Case& c :
         {Case{"one failed call in the last sector",
               {{"fail_aux_at", end - 400}, {"fail_aux_count", 1}},
               15,
               "put back"},
          Case{"the link dead from there on", {{"fail_aux_at", end - 400}}, 16, "not put back"}}) {
        SCOPED_TRACE(c.name);
        UsePanel(c.fault);
        const Outcome failed =
            Run("tconctl", {"update", (panel->folder() / "code.vec").string(), "--yes", "--json"});
        EXPECT_EQ(failed.exitCode, c.exitCode) << failed.err;
        const nlohmann::json answer = nlohmann::json::parse(failed.out);
        EXPECT_EQ(answer["outcome"], c.outcome);
        EXPECT_EQ(answer["exit_code"], c.exitCode);
        if (c.exitCode == 15) {
            EXPECT_EQ(Flash(), flash);
            EXPECT_TRUE(panel->Journals().empty());
        } else {
            EXPECT_EQ(panel->Journals().size(), 1u);
            EXPECT_EQ(fs::path(answer["journal"].get<std::string>()), panel->Journals().front());
            ChangePanel({{"fail_aux_at", nullptr}});
            const Outcome recovered = Run("tconctl", {"recover", "--yes", "--json"});
            EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
            EXPECT_EQ(Flash(), flash);
        }
        EXPECT_EQ(PanelFile()["status_reg1"], kLockedAndProtected);
    }
    (void)erase;
}

// What a program does about a journal of its panel that waits: a pass over other sectors is
// refused, with the protection that journal's pass lifted put back and the journal left for
// recover; a pass refused before its first erase (a --backup that exists) sends no erase, and
// leaves the journal as it was.
TEST_F(JournalTest, AWaitingJournalIsDealtWithBeforeAnythingElse) {
    const Pass& configuration = kPasses[1];
    const auto [erase, end] = EraseAndEnd(configuration);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // after a cut configuration update
        int exitCode;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"zelvo over the code region", {"/f", "code.vec"}, kJournalNotKept, ""},
        {"tconctl update over the code region",
         {"update", "code.vec", "--yes"},
         kJournalNotKept,
         "run tconctl recover first"},
        {"tconctl update over the same sectors, its --backup file taken",
         {"update", "cfg.vec", "--cfg", "--backup", "taken.bin", "--yes"},
         2,
         "nothing was erased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journals = CutHalfway(configuration, erase, end);
        const Bytes halfWritten = Flash();
        ASSERT_EQ(journals.size(), 1u);
        const std::string journal = testsupport::ReadFileText(journals.front());
        WriteFile("taken.bin", {1, 2, 3});
        const std::size_t sent = panel->TraceLines().size();

        const Pass refused{c.name, c.arguments[0] == "update" ? "tconctl" : "zelvo", c.arguments,
                           0};
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument.ends_with(".vec") || argument.ends_with(".bin")) {
                argument = (panel->folder() / argument).string();
            }
        }
        const Outcome outcome = Run(refused.program, arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        const auto trace = panel->TraceLines();
        EXPECT_TRUE(
            std::none_of(trace.begin() + static_cast<std::ptrdiff_t>(sent), trace.end(),
                         [](const std::string& line) { return line.starts_with(kEraseFrame); }));
        EXPECT_EQ(Flash(), halfWritten);
        ASSERT_EQ(panel->Journals(), journals);
        EXPECT_EQ(testsupport::ReadFileText(journals.front()), journal);
        if (c.exitCode == kJournalNotKept) {
            EXPECT_EQ(PanelFile()["status_reg1"], kLockedAndProtected);
        }
        const Outcome recovered = Run("tconctl", {"recover", "--yes"});
        EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
        EXPECT_EQ(Flash(), flash);
        EXPECT_TRUE(panel->Journals().empty());
    }
}

// 15 says that the sectors and the status registers are as they were: an update whose read-back
// differs is put back, but when the write of the status registers then fails, it is 16 with the
// journal left, which a recover completes.
TEST_F(JournalTest, PutBackIsSaidOnlyWithTheProtectionBack) {
    // A bit that the image sets and the flash as it was clears reads 0: the read-back differs,
    // and the put-back reads back as it should.
    std::uint32_t at = 0x4000;
    while ((code[at - 0x4000] & ~flash[at]) == 0) {
        ++at;
    }
    const nlohmann::json stuck = {
        {"stuck_bits", {{{"address", at}, {"mask", code[at - 0x4000] & ~flash[at] & 0xFF}}}}};
    const std::vector<std::string> update = {"update", "code.vec", "--yes", "--json"};
    UsePanel(stuck);
    const auto image = [&] {
        std::vector<std::string> arguments = update;
        arguments[1] = (panel->folder() / "code.vec").string();
        return arguments;
    };
    const Outcome putBack = Run("tconctl", image());
    EXPECT_EQ(putBack.exitCode, 15) << putBack.err;
    EXPECT_EQ(Flash(), flash);
    const auto trace = panel->TraceLines();
    const int restore = ProtectionBack();

    UsePanel(stuck);
    ChangePanel({{"fail_aux_at", restore}, {"fail_aux_count", 1}});
    const Outcome notBack = Run("tconctl", image());
    EXPECT_EQ(notBack.exitCode, 16) << notBack.err;
    EXPECT_EQ(nlohmann::json::parse(notBack.out)["outcome"], "not put back");
    EXPECT_EQ(Flash(), flash);
    ASSERT_EQ(panel->Journals().size(), 1u);
    ChangePanel({{"fail_aux_at", nullptr}, {"fail_aux_count", nullptr}, {"stuck_bits", nullptr}});
    const Outcome recovered = Run("tconctl", {"recover", "--yes"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(Flash(), flash);
    EXPECT_EQ(PanelFile()["status_reg1"], kLockedAndProtected);
    EXPECT_TRUE(panel->Journals().empty());
    (void)trace;
}

}  // namespace

namespace {

// A journal that recover cannot put back here, damaged or another panel's, is named in words by
// recover, and `recover --set-aside` moves it out of the way under a name that says why, its bytes
// kept; info and recover stop asking for it, and the flash is never touched.
TEST_F(JournalTest, AJournalThatCannotBePutBackIsNamedAndCanBeSetAside) {
    const Pass& update = kPasses[0];
    const auto [erase, end] = EraseAndEnd(update);
    struct Case {
        const char* name;
        nlohmann::json panelKeys;  // the panel in front afterwards
        bool damage;               // the journal file overwritten
        const char* told;          // by recover, in words
        const char* namedAfter;    // in the name it is set aside under
    };
    const std::vector<Case> cases = {
        {"a damaged journal", nlohmann::json::object(), true, "is damaged", ".damaged-"},
        {"another panel's journal",
         {{"sink_id", {0, 0x1B, 0x7E, 'T', 'Q', '7', '2', '5', '2', 1, 1, 0}}},
         false,
         "belongs to another panel",
         ".another-panel-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journals = CutHalfway(update, erase, end);
        ASSERT_EQ(journals.size(), 1u);
        if (c.damage) {
            std::ofstream(journals.front(), std::ios::trunc) << "not a journal at all";
        }
        if (!c.panelKeys.empty()) {
            ChangePanel(c.panelKeys);
        }
        const std::string kept = testsupport::ReadFileText(journals.front());
        const Bytes before = Flash();

        const Outcome refused = Run("tconctl", {"recover", "--yes"});
        EXPECT_EQ(refused.exitCode, kJournalNotKept);
        EXPECT_NE(refused.err.find(c.told), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("tconctl recover --set-aside"), std::string::npos)
            << refused.err;

        const Outcome setAside = Run("tconctl", {"recover", "--set-aside", "--json"});
        ASSERT_EQ(setAside.exitCode, 0) << setAside.err;
        const nlohmann::json answer = nlohmann::json::parse(setAside.out);
        EXPECT_EQ(answer["outcome"], "set aside") << setAside.out;
        const fs::path moved = answer["journal"].get<std::string>();
        EXPECT_EQ(moved.parent_path(), journals.front().parent_path());
        EXPECT_NE(
            moved.filename().string().find(journals.front().filename().string() + c.namedAfter),
            std::string::npos)
            << moved;
        EXPECT_EQ(testsupport::ReadFileText(moved), kept);  // moved, never deleted
        EXPECT_TRUE(panel->Journals().empty());

        // Nothing asks for it any more.
        const Outcome info = Run("tconctl", {"info", "--json"});
        EXPECT_EQ(nlohmann::json::parse(info.out)["journals"], nlohmann::json::array()) << info.out;
        EXPECT_EQ(Run("tconctl", {"recover", "--yes"}).exitCode, 0);
        EXPECT_EQ(Flash(), before);
    }
}

}  // namespace

// tconctl --json as a script reads it: on every ending, standard output is one JSON object and
// nothing else, with the keys that docs/tconctl.md shows in its example for the command, the exit
// code in it, and no path to a file that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Outcome = testsupport::ProgramOutcome;

// The example object that the page shows below the line naming `command` ("`tconctl update
// --json`").
nlohmann::json DocumentedExample(const std::string& command) {
    const std::string page =
        testsupport::ReadFileText(fs::path(PANEL_SOURCE_DIR) / "docs/tconctl.md");
    const auto named = page.find("`tconctl " + command + " --json`");
    EXPECT_NE(named, std::string::npos) << command;
    const auto open = page.find("```json\n", named);
    const auto close = page.find("\n```", open + 8);
    EXPECT_NE(open, std::string::npos) << command;
    return nlohmann::json::parse(page.substr(open + 8, close - open - 8));
}

// The keys of an object and of the objects inside it, as "build_date.year".
std::set<std::string> Keys(const nlohmann::json& object, const std::string& prefix = "") {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(prefix + key);
        if (value.is_object()) {
            for (const std::string& inner : Keys(value, prefix + key + ".")) {
                keys.insert(inner);
            }
        }
    }
    return keys;
}

std::set<std::string> TopKeys(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

class TconctlJsonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old panel's file goes first: it takes the panel variable with it.
        panel_.reset();
        panel_ = std::make_unique<testsupport::SimPanelFile>(nlohmann::json{
            {"flash", "panel.flash.bin"}, {"rework_mode", true}, {"status_reg1", 0x1C}});
        Write("panel.flash.bin", test_support::Pattern(0x10000, 0x21));
        Bytes code = test_support::Pattern(0x7000, 0x57);
        code[0] = static_cast<std::uint8_t>((0x7000 - 8) >> 8);
        code[1] = static_cast<std::uint8_t>(0x7000 - 8);
        WriteVec("code.vec", code);
        Bytes config = test_support::Pattern(0x100, 0x31);  // no configuration signature
        WriteVec("nosig.vec", config);
        Write("taken.bin", Bytes(0x10, 0x00));
    }

    fs::path Scratch(const std::string& name) const { return panel_->folder() / name; }

    void Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(Scratch(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    void WriteVec(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Scratch(name), std::ios::binary | std::ios::trunc);
        char record[8];
        for (const auto byte : bytes) {
            std::snprintf(record, sizeof record, "%02X\n", byte);
            out << record;
        }
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
};

TEST_F(TconctlJsonTest, EveryEndingPrintsOneObjectWithTheDocumentedKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // "@x" is the scratch file x
        int exitCode;
        const char* outcome;
        std::function<void(testsupport::SimPanelFile&)> prepare = {};
        bool panelUntouched = false;  // refused before the panel was opened
    };
    const auto noPanel = [](testsupport::SimPanelFile& panel) {
        platform::SetEnv("TCON_SIM_PANEL", (panel.folder() / "no-panel.json").string());
    };
    // A failure in the last sector of the update, from the end of a clean one.
    const Outcome clean = testsupport::RunBuiltProgram(
        "tconctl", {"update", Scratch("code.vec").string(), "--yes"}, panel_->folder());
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const auto lateFailure = static_cast<int>(panel_->TraceLines().size()) - 400;
    // An update cut off by a power cut, which leaves its journal for recover.
    const auto cutUpdate = [&](testsupport::SimPanelFile& panel) {
        panel.Change({{"power_cut_at", lateFailure}});
        testsupport::RunBuiltProgram("tconctl", {"update", Scratch("code.vec").string(), "--yes"},
                                     panel.folder(), "cut-");
        panel.Change({{"power_cut_at", nullptr}});
        ASSERT_EQ(panel.Journals().size(), 1u);
    };
    // A verified pass before the case: a restore over the update's first sectors, which keeps
    // their previous state and leaves every sector for the update to write.
    const auto updated = [&](testsupport::SimPanelFile& panel) {
        Write("copy.bin", test_support::Pattern(0x3000, 0x99));
        const Outcome restored = testsupport::RunBuiltProgram(
            "tconctl", {"restore", Scratch("copy.bin").string(), "--from", "0x4000", "--yes"},
            panel.folder(), "restore-");
        ASSERT_EQ(restored.exitCode, 0) << restored.err;
    };
    const std::vector<Case> cases = {
        {"update", {"update", "@code.vec", "--yes", "--json"}, 0, "updated"},
        {"update of a missing image",
         {"update", "@gone.vec", "--yes", "--json"},
         2,
         "not started",
         {},
         true},
        {"update of a configuration image without its signature",
         {"update", "@nosig.vec", "--cfg", "--yes", "--json"},
         10,
         "not started",
         {},
         true},
        {"update without --yes, input not a terminal",
         {"update", "@code.vec", "--json"},
         1,
         "not started",
         {},
         true},
        {"update with --backup naming a file that exists",
         {"update", "@code.vec", "--backup", "@taken.bin", "--yes", "--json"},
         2,
         "not started",
         {},
         true},
        {"update with no panel",
         {"update", "@code.vec", "--yes", "--json"},
         5,
         "not started",
         noPanel},
        {"update without an image", {"update", "--yes", "--json"}, 1, "not started", {}, true},
        {"update that fails and is put back",
         {"update", "@code.vec", "--yes", "--json"},
         15,
         "put back",
         [&](testsupport::SimPanelFile& panel) {
             panel.Change({{"fail_aux_at", lateFailure}, {"fail_aux_count", 1}});
         }},
        {"update whose link dies",
         {"update", "@code.vec", "--yes", "--json"},
         16,
         "not put back",
         [&](testsupport::SimPanelFile& panel) {
             panel.Change({{"fail_aux_at", lateFailure}});
         }},
        {"recover with nothing waiting",
         {"recover", "--yes", "--json"},
         0,
         "nothing to recover",
         {},
         true},
        {"recover", {"recover", "--yes", "--json"}, 0, "recovered", cutUpdate},
        {"recover without --yes, input not a terminal",
         {"recover", "--json"},
         1,
         "failed",
         cutUpdate,
         true},
        {"recover where the runtime does not start",
         {"recover", "--yes", "--json"},
         5,
         "failed",
         [&](testsupport::SimPanelFile& panel) {
             cutUpdate(panel);
             panel.Change({{"fail_init", "init"}});
         }},
        {"rollback with nothing kept",
         {"rollback", "--yes", "--json"},
         21,
         "nothing to roll back",
         {},
         true},
        {"rollback", {"rollback", "--yes", "--json"}, 0, "rolled back", updated},
        {"rollback while a journal waits",
         {"rollback", "--yes", "--json"},
         14,
         "journal waits",
         [&](testsupport::SimPanelFile& panel) {
             updated(panel);
             cutUpdate(panel);
         }},
        {"info", {"info", "--json"}, 0, "read"},
        {"info with no panel", {"info", "--json"}, 5, "failed", noPanel},
        {"info with an unknown option", {"info", "--json", "--colour"}, 1, "failed", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.prepare) {
            c.prepare(*panel_);
        }
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument.starts_with("@")) {
                argument = Scratch(argument.substr(1)).string();
            }
        }
        const std::size_t sent = panel_->TraceLines().size();
        const Outcome run = testsupport::RunBuiltProgram("tconctl", arguments, panel_->folder());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // One line, one object: a parser that reads the whole of standard output takes it.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        nlohmann::json object;
        ASSERT_NO_THROW(object = nlohmann::json::parse(run.out)) << run.out;
        const nlohmann::json example = DocumentedExample(c.arguments.front());
        // The facts of info stay null when they were not read; their inner keys are there when
        // they were.
        if (object["outcome"] == "read" || c.arguments.front() != "info") {
            EXPECT_EQ(Keys(object), Keys(example)) << run.out;
        } else {
            EXPECT_EQ(TopKeys(object), TopKeys(example)) << run.out;
        }
        EXPECT_EQ(object["outcome"], c.outcome) << run.out;
        EXPECT_EQ(object["exit_code"], c.exitCode) << run.out;
        if (c.exitCode != 0) {
            EXPECT_FALSE(object["detail"].get<std::string>().empty()) << run.out;
        }
        if (object.contains("journal")) {
            const std::string journal = object["journal"];
            EXPECT_TRUE(journal.empty() || fs::exists(journal)) << run.out;
            // A journal that stays for recover, or one that refused a rollback.
            EXPECT_EQ(!journal.empty(),
                      c.exitCode == 16 || std::string(c.outcome) == "journal waits")
                << run.out;
        }
        if (c.panelUntouched) {
            EXPECT_EQ(panel_->TraceLines().size(), sent) << "the panel was opened";
        }
    }
}

// A panel outside rework mode: the line that says so goes to standard error, not into the object.
TEST_F(TconctlJsonTest, TheReworkModeLineStaysOffStandardOutput) {
    panel_->Change({{"rework_mode", false}});
    const Outcome run = testsupport::RunBuiltProgram(
        "tconctl", {"update", Scratch("code.vec").string(), "--yes", "--json"}, panel_->folder());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["outcome"], "updated") << run.out;
    EXPECT_NE(run.err.find("not in rework mode"), std::string::npos) << run.err;
}

}  // namespace

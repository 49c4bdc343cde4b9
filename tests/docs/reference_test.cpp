// Each program's reference page (docs/<program>.md, from which the man pages and the Windows guide
// are made) against the code: the exit codes it explains are exactly those the program can end
// with, and tconctl's page has a section for every command of its --help.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "built_program.h"
#include "doc_text.h"

namespace {

using doctest_support::DocumentedExitCodes;
using doctest_support::EngineResultCodes;
using doctest_support::ReadText;

std::set<int> Values(const std::string& text, const std::regex& pattern) {
    std::set<int> values;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        values.insert(std::stoi((*it)[1]));
    }
    return values;
}

// The enumerators of `enum TavikExit`, the rework tool's exit codes.
std::set<int> TavikExitCodes() {
    const std::string header = ReadText("rework/tavik_app.h");
    const auto begin = header.find("enum TavikExit");
    const auto end = header.find("};", begin);
    EXPECT_NE(begin, std::string::npos);
    return Values(header.substr(begin, end - begin), std::regex(R"(kExit[A-Za-z]+ = (-?[0-9]+))"));
}

// The result codes that kTconctlExitCodes names.
std::set<int> TconctlExitCodes() {
    const std::string header = ReadText("tools/tconctl/exit_codes.h");
    const auto begin = header.find("kTconctlExitCodes[] = {");
    const auto end = header.find("};", begin);
    EXPECT_NE(begin, std::string::npos);
    const std::string list = header.substr(begin, end - begin);
    const auto engine = EngineResultCodes();
    std::set<int> codes;
    const std::regex name(R"(RC_[A-Z_]+)");
    for (std::sregex_iterator it(list.begin(), list.end(), name), stop; it != stop; ++it) {
        const auto found = engine.find(it->str());
        EXPECT_NE(found, engine.end()) << it->str() << " is not an engine result code";
        if (found != engine.end()) {
            codes.insert(found->second);
        }
    }
    return codes;
}

TEST(ReferenceTest, EachPageExplainsExactlyTheExitCodesItsProgramCanEndWith) {
    std::set<int> engine;
    for (const auto& [name, value] : EngineResultCodes()) {
        engine.insert(value);
    }
    ASSERT_GE(engine.size(), 2u) << "engine/result_codes.h was not understood";
    struct Case {
        const char* page;
        std::set<int> fromCode;
    };
    // zelvo's exit code is its task's result code, whichever it is.
    for (const Case& c : {Case{"docs/zelvo.md", engine}, Case{"docs/tavik.md", TavikExitCodes()},
                          Case{"docs/tconctl.md", TconctlExitCodes()}}) {
        ASSERT_FALSE(c.fromCode.empty()) << c.page;
        EXPECT_EQ(DocumentedExitCodes(c.page), c.fromCode) << c.page;
    }
}

// The commands that tconctl --help lists, from its "Subcommands:" block.
std::set<std::string> HelpCommands(const std::string& help) {
    std::istringstream lines(help);
    std::set<std::string> commands;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Subcommands:", 0) == 0 || line.rfind("SUBCOMMANDS:", 0) == 0) {
            inBlock = true;
            continue;
        }
        if (inBlock) {
            std::istringstream words(line);
            std::string first;
            if (!(words >> first)) {
                break;
            }
            commands.insert(first);
        }
    }
    return commands;
}

// The "### name" sections under the page's "## Commands" heading.
std::set<std::string> PageCommands(const std::string& page) {
    std::istringstream lines(ReadText(page));
    std::set<std::string> commands;
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Commands";
        } else if (inSection && line.rfind("### ", 0) == 0) {
            commands.insert(line.substr(4));
        }
    }
    return commands;
}

TEST(ReferenceTest, TconctlPageHasASectionForEveryCommandOfItsHelp) {
    const auto folder = testing::TempDir();
    const auto help = testsupport::RunBuiltProgram("tconctl", {"--help"}, folder, "help-");
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const auto commands = HelpCommands(help.out);
    ASSERT_GE(commands.size(), 2u) << "no commands found in:\n" << help.out;
    EXPECT_EQ(PageCommands("docs/tconctl.md"), commands);
}

// Each command's help names its values as the page's synopsis does (FILE, ADDRESS, BYTES, not
// TEXT), and every help ends with where the exit codes are explained.
TEST(ReferenceTest, TconctlHelpNamesValuesAsThePageAndSaysWhereTheExitCodesAre) {
    const auto folder = testing::TempDir();
    const std::string page = ReadText("docs/tconctl.md");
    const auto main = testsupport::RunBuiltProgram("tconctl", {"--help"}, folder, "names-help-");
    ASSERT_EQ(main.exitCode, 0) << main.err;
    const std::string lastLine = "Exit codes: see tconctl(1)";
    EXPECT_NE(main.out.find("\n" + lastLine), std::string::npos) << main.out;
    for (const std::string& command : HelpCommands(main.out)) {
        SCOPED_TRACE(command);
        const auto help =
            testsupport::RunBuiltProgram("tconctl", {command, "--help"}, folder, "names-help-");
        ASSERT_EQ(help.exitCode, 0) << help.err;
        EXPECT_NE(help.out.find("\n" + lastLine), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find(" TEXT"), std::string::npos) << help.out;
        // The synopsis lines of the command, together.
        std::string synopsis;
        std::istringstream lines(page);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("tconctl " + command + " ", 0) == 0 || line == "tconctl " + command) {
                synopsis += line + "\n";
            }
        }
        ASSERT_FALSE(synopsis.empty()) << "no synopsis line for " << command;
        // "--from ADDRESS=0x0000", "  FILE REQUIRED": the words in capitals of the help.
        const std::regex value(R"((?:--[a-z-]+ |\n  )([A-Z][A-Z.]*[A-Z])\b)");
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), value), end; it != end;
             ++it) {
            const std::string name = (*it)[1];
            if (name == "REQUIRED") {
                continue;
            }
            EXPECT_NE(synopsis.find(name), std::string::npos)
                << name << " is not in the synopsis:\n"
                << synopsis;
        }
    }
}

}  // namespace

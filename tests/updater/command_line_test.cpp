#include <gtest/gtest.h>

#include "engine/updater_host.h"
#include "platform/command_line.h"
#include "updater/command_line.h"

namespace {

struct CommandCase {
    std::vector<std::wstring> arguments;  // after the program name
    std::uint32_t result;
    std::uint16_t command;
    std::string imagePath;
};

std::vector<std::wstring> WithProgram(const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> all{L"zelvo"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

TEST(ParseArguments, FollowsTheCommandTable) {
    const std::vector<CommandCase> cases = {
        {{}, 1, 0x0000, ""},
        {{L"/f", L"a.vec", L"/cfg", L"/fw", L"/version"}, 1, 0x0000, ""},  // five arguments
        {{L"/f", L"a.vec"}, 0, 0x1200, "a.vec"},
        {{L"a.vec", L"/f"}, 0, 0x1200, "a.vec"},
        {{L"/cfg", L"/f", L"a.vec"}, 0, 0x1201, "a.vec"},
        {{L"/fw", L"/f", L"a.vec"}, 0, 0x1202, "a.vec"},
        {{L"/version"}, 0, 0x0100, ""},
        {{L"/version", L"/cfg"}, 0, 0x0101, ""},
        {{L"/version", L"/fw"}, 0, 0x0102, ""},
        {{L"/version", L"/f", L"a.vec"}, 0, 0x1300, "a.vec"},
        {{L"/version", L"/cfg", L"/f", L"a.vec"}, 0, 0x1301, "a.vec"},
        {{L"/version", L"/cfg", L"/fw"}, 0, 0x0103, ""},
        // Case and spaces do not matter to options; unknown arguments are ignored.
        {{L"/CFG", L"/ Version"}, 0, 0x0101, ""},
        {{L"/x", L"/version"}, 0, 0x0100, ""},
        // "/f" and an image name need each other; "/fw" is not "/f".
        {{L"/f"}, 1, 0x0200, ""},
        {{L"a.vec"}, 1, 0x1000, "a.vec"},
        {{L"/fw", L"a.vec"}, 1, 0x1002, "a.vec"},
        // ".vec" anywhere makes an image name; the last of several stays.
        {{L"/f", L"x.vec.txt"}, 0, 0x1200, "x.vec.txt"},
        {{L"/f.vec", L"/version"}, 1, 0x1100, "/f.vec"},
        {{L"/f", L"one.vec", L"two.vec"}, 0, 0x1200, "two.vec"},
        // The name keeps its spelling; only the recognition ignores case and spaces.
        {{L"/f", L"My Image.VEC"}, 0, 0x1200, "My Image.VEC"},
        // Nothing to write and nothing to read: refused rather than updating from no image.
        {{L"/cfg"}, 1, 0x0001, ""},
        {{L"/cfg", L"/fw"}, 1, 0x0003, ""},
        {{L"/x"}, 1, 0x0000, ""},
    };
    for (const CommandCase& c : cases) {
        const ParsedCommand parsed = ParseArguments(WithProgram(c.arguments));
        SCOPED_TRACE(platform::QuoteCommandLine(c.arguments).size());
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.imagePath, c.imagePath);
        EXPECT_EQ(parsed.counted, !c.arguments.empty() && c.arguments.size() <= 4);
    }
    EXPECT_EQ(ParseArguments(std::nullopt).result, 1u);
}

TEST(ParseArguments, RefusesAnImageNameThatDoesNotFitThePath) {
    const std::wstring fits = std::wstring(1019, L'a') + L".vec";  // 1023 bytes and the NUL
    EXPECT_EQ(ParseArguments(WithProgram({L"/f", fits})).result, 0u);
    const std::wstring tooLong = std::wstring(1020, L'a') + L".vec";
    const ParsedCommand parsed = ParseArguments(WithProgram({L"/f", tooLong}));
    EXPECT_EQ(parsed.result, 1u);
    EXPECT_EQ(parsed.imagePath, "");
}

TEST(QuoteCommandLine, QuotesAsWindowsSplitsThem) {
    EXPECT_EQ(platform::QuoteCommandLine({L"zelvo", L"/f", L"a.vec"}), L"zelvo /f a.vec");
    EXPECT_EQ(platform::QuoteCommandLine({L"C:\\My Tools\\zelvo.exe", L"/f", L"my image.vec"}),
              L"\"C:\\My Tools\\zelvo.exe\" /f \"my image.vec\"");
    EXPECT_EQ(platform::QuoteCommandLine({L"z", L"", L"say \"hi\"", L"dir\\ x\\"}),
              L"z \"\" \"say \\\"hi\\\"\" \"dir\\ x\\\\\"");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types that windows.h declares first.
#include <shellapi.h>
#endif

namespace {

using Arguments = std::vector<std::wstring>;

struct SplitCase {
    std::wstring line;
    Arguments arguments;
};

const std::vector<SplitCase> kWhitespace = {
    {L"zelvo", {L"zelvo"}},
    {L"zelvo.exe /f a.vec", {L"zelvo.exe", L"/f", L"a.vec"}},
    {L"zelvo \t /version\t/cfg  ", {L"zelvo", L"/version", L"/cfg"}},
    // Leading whitespace leaves the program name empty.
    {L"  /version", {L"", L"/version"}},
    {L" ", {L""}},
    // Line feeds and vertical tabs are ordinary characters.
    {L"z a\nb\vc", {L"z", L"a\nb\vc"}},
};

const std::vector<SplitCase> kProgramName = {
    {L"\"C:\\My Tools\\zelvo.exe\" /f", {L"C:\\My Tools\\zelvo.exe", L"/f"}},
    // A folder's trailing backslash does not escape the closing quote.
    {L"\"C:\\Tools\\\" /f", {L"C:\\Tools\\", L"/f"}},
    {L"\"\" /version", {L"", L"/version"}},
    {L"\"a b", {L"a b"}},
    // A quoted name ends at its closing quote, even without whitespace after it.
    {L"\"a b\"c d", {L"a b", L"c", L"d"}},
    // An unquoted name ends at whitespace only; its quotes are plain characters.
    {L"C:\\My\" \"Tools\\z /f", {L"C:\\My\"", L"Tools\\z /f"}},
    {L"z\\\"a b\" c", {L"z\\\"a", L"b c"}},
};

const std::vector<SplitCase> kBackslashes = {
    {L"z \"a b.vec\" /f", {L"z", L"a b.vec", L"/f"}},
    {L"z a\"b c\"d e", {L"z", L"ab cd", L"e"}},
    {L"z \"\" x", {L"z", L"", L"x"}},
    {L"z a\\b c\\\\d", {L"z", L"a\\b", L"c\\\\d"}},
    // 2n backslashes and a quote: n backslashes, and the quote groups.
    {L"z a\\\\\"b c\"", {L"z", L"a\\b c"}},
    {L"z \"C:\\dir\\\\\" /f", {L"z", L"C:\\dir\\", L"/f"}},
    // 2n+1 backslashes and a quote: n backslashes and a literal quote.
    {L"z a\\\"b", {L"z", L"a\"b"}},
    {L"z a\\\\\\\"b c", {L"z", L"a\\\"b", L"c"}},
    // The classic trap: a folder's trailing backslash escapes the closing quote.
    {L"z \"C:\\dir\\\" /f", {L"z", L"C:\\dir\" /f"}},
    // Backslashes at the end of the line stay.
    {L"z a\\\\", {L"z", L"a\\\\"}},
};

const std::vector<SplitCase> kQuotePairs = {
    {L"z \"a\"\"b\"", {L"z", L"a\"b"}},
    // The pair inside quotes also ends the quoting, so the space after it separates.
    {L"z \"a\"\" b\"", {L"z", L"a\"", L"b"}},
    {L"z \"say \"\"hi\"\" now\"", {L"z", L"say \"hi", L"now"}},
    {L"z \"\"\"a b\"\"\"", {L"z", L"\"a", L"b\""}},
    {L"z a\"\"\" b", {L"z", L"a\"", L"b"}},
    // Outside quotes a pair opens and closes an empty group.
    {L"z a\"\"b", {L"z", L"ab"}},
    // An unclosed quote runs to the end of the line.
    {L"z \"a b  ", {L"z", L"a b  "}},
};

void ExpectSplits(const std::vector<SplitCase>& cases) {
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments);
    }
}

TEST(SplitCommandLine, SeparatesArgumentsAtSpacesAndTabsOnly) {
    EXPECT_EQ(platform::SplitCommandLine(L""), Arguments{});
    ExpectSplits(kWhitespace);
}

TEST(SplitCommandLine, ReadsTheProgramNameWithoutEscapes) {
    ExpectSplits(kProgramName);
}

TEST(SplitCommandLine, ReadsBackslashesBeforeAQuoteAsEscapes) {
    ExpectSplits(kBackslashes);
}

TEST(SplitCommandLine, ReadsTwoQuotesInsideQuotesAsAQuoteThatEndsTheQuoting) {
    ExpectSplits(kQuotePairs);
}

TEST(SplitCommandLine, UndoesQuoteCommandLine) {
    const std::vector<Arguments> lists = {
        {L"zelvo"},
        {L""},
        {L"C:\\My Tools\\zelvo.exe", L"/f", L"my image.vec"},
        {L"C:\\Tools\\", L"dir\\", L"dir with space\\", L"\\\\server\\share"},
        {L"z", L"", L"say \"hi\"", L"\\\"", L"\"\"", L"\\\\\"", L"a\tb"},
    };
    for (const Arguments& arguments : lists) {
        const std::wstring line = platform::QuoteCommandLine(arguments);
        SCOPED_TRACE(testing::PrintToString(line));
        EXPECT_EQ(platform::SplitCommandLine(line), arguments);
    }
}

#ifdef _WIN32
// The stand-in is only worth having while it agrees with the system's own splitting.
TEST(SplitCommandLine, AgreesWithCommandLineToArgvW) {
    for (const auto* cases : {&kWhitespace, &kProgramName, &kBackslashes, &kQuotePairs}) {
        for (const SplitCase& c : *cases) {
            SCOPED_TRACE(testing::PrintToString(c.line));
            int count = 0;
            LPWSTR* vector = CommandLineToArgvW(c.line.c_str(), &count);
            ASSERT_NE(vector, nullptr);
            const Arguments windows(vector, vector + count);
            LocalFree(vector);
            EXPECT_EQ(platform::SplitCommandLine(c.line), windows);
        }
    }
}
#endif

}  // namespace

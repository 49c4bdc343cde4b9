/*
 * Checks platform::SplitCommandLine against the tables of split_cases, and then as the inverse of
 * platform::QuoteCommandLine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "split_cases.h"

namespace {

using namespace split_cases;

void ExpectSplits(const std::vector<SplitCase>& cases) {
    for (const SplitCase& c : cases) {
        // Names the failing line; as EXPECT_EQ does not stop the loop, the remaining cases still
        // run.
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments);
    }
}

TEST(SplitCommandLine, SeparatesArgumentsAtSpacesAndTabsOnly) {
    // An empty line gives no arguments at all, whereas the table's single space gives one empty
    // argument.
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
    // The first entry is read by the program name's rules, without escapes, so the awkward quotes
    // and backslashes stand in later places.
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

}  // namespace

// The command lines that the splitting is checked with, and the arguments each must give.
#pragma once

#include <string>
#include <vector>

namespace split_cases {

using Arguments = std::vector<std::wstring>;

struct SplitCase {
    std::wstring line;
    Arguments arguments;
};

inline const std::vector<SplitCase> kWhitespace = {
    {L"zelvo", {L"zelvo"}},
    {L"zelvo.exe /f a.vec", {L"zelvo.exe", L"/f", L"a.vec"}},
    {L"zelvo \t /version\t/cfg  ", {L"zelvo", L"/version", L"/cfg"}},
    // Leading whitespace leaves the program name empty.
    {L"  /version", {L"", L"/version"}},
    {L" ", {L""}},
    // Line feeds and vertical tabs are ordinary characters.
    {L"z a\nb\vc", {L"z", L"a\nb\vc"}},
};

inline const std::vector<SplitCase> kProgramName = {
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

inline const std::vector<SplitCase> kBackslashes = {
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

inline const std::vector<SplitCase> kQuotePairs = {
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

inline const std::vector<const std::vector<SplitCase>*> kAll = {&kWhitespace, &kProgramName,
                                                                &kBackslashes, &kQuotePairs};

}  // namespace split_cases

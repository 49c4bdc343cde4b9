#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> arguments;
    if (line.empty()) {
        return arguments;
    }
    std::size_t at = 0;

    // A program name is a path, where a backslash is a separator and never escapes anything.
    std::wstring program;
    if (line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        program = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
        at = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        for (; at < line.size() && !IsBlank(line[at]); ++at) {
            program += line[at];
        }
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            return arguments;
        }
        std::wstring argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !IsBlank(line[at]))) {
            std::size_t backslashes = 0;
            for (; at < line.size() && line[at] == L'\\'; ++at) {
                ++backslashes;
            }
            if (at == line.size() || line[at] != L'"') {
                // Backslashes only escape a quote; the character after them is read next round.
                argument.append(backslashes, L'\\');
                if (backslashes == 0) {
                    argument += line[at++];
                }
                continue;
            }
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1) {
                argument += L'"';
            } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                // Windows' own rule, unlike today's C runtime: the pair also ends the quoting.
                argument += L'"';
                quoted = false;
                ++at;
            } else {
                quoted = !quoted;
            }
            ++at;
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace platform

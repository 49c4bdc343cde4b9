// The process's command line: as one text, and split by the platform's rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Recorded by the framework's entry before the application starts.
void SetProcessArguments(int argc, char** argv);

// The whole command line as the process received it, program name first. Where the process gets
// an argument vector, it is joined and quoted as Windows quotes a command line.
std::wstring ProcessCommandLine();

// The command line split into arguments, program name first; nothing when it cannot be split.
std::optional<std::vector<std::wstring>> CommandLineArguments();

// Joins arguments into one command line that Windows' splitting rules turn back into them.
std::wstring QuoteCommandLine(const std::vector<std::wstring>& arguments);

// Splits a command line as Windows' CommandLineToArgvW does, on every platform. Whitespace is
// space and tab. The program name comes first: a quoted one ends at the next quote, any other at
// whitespace, and backslashes in it are plain. In later arguments, 2n backslashes and a quote give
// n backslashes and a quote that starts or ends quoting, 2n+1 give n backslashes and a literal
// quote, and "" inside quotes gives a literal quote and ends the quoting. An empty line gives no
// arguments (Windows would substitute the program's own path).
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

}  // namespace platform

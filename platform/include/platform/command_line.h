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

}  // namespace platform

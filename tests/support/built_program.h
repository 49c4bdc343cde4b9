// Our programs as a user runs them: the one built beside the test program, started as a process,
// its exit code and what it printed read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramOutcome {
    int exitCode;
    std::string out;
    std::string err;  // without the lines about this machine's power and hold (machine_lines.h)
    std::string errAsWritten = {};
};

// "tconctl" -> the built tconctl (tconctl.exe on Windows) beside the test program.
std::filesystem::path BuiltProgram(const std::string& name);

// Runs it in the current directory and environment, its standard output and error going to
// "<tag>out.txt" and "<tag>err.txt" in `folder`; runs side by side need tags of their own.
ProgramOutcome RunBuiltProgram(const std::string& name, const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& tag = "");

}  // namespace testsupport

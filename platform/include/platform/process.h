// Running another program and waiting for it, for tests that drive our programs as users do.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Runs `program` with `arguments`, its standard output and error going to the given files
// (truncated), in the current directory and environment. Returns its exit code, or -1 when it
// could not be started or did not exit normally. With `closeAfterMs`, a program still running
// then is asked to close (as a user closing its window would) and waited for.
int RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile,
               int closeAfterMs = 0);

// Ends this process at once with `exitCode`, as a power cut would end it: no destructors, no
// handlers at exit, no library's detach code.
[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace platform

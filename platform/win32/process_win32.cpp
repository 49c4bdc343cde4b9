/*
 * Runs a program to its end with its output and error streams sent to files, and ends the current
 * process at once when asked. RunProcess builds the command line, hands the child inheritable file
 * handles, waits, and asks the child's windows to close if a time limit passes. It returns the
 * exit code, or -1 when the program could not be started.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/text.h"

namespace platform {
namespace {

HANDLE OpenForOutput(const std::filesystem::path& file) {
    // The TRUE makes the handle inheritable; without it the child could not use the handle as its
    // standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile,
               int closeAfterMs) {
    // By convention the first word of the command line is the program itself, so the arguments
    // follow it.
    std::vector<std::wstring> all{program.wstring()};
    for (const auto& argument : arguments) {
        all.push_back(FromNarrow(argument));
    }
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring commandLine = QuoteCommandLine(all);
    HANDLE out = OpenForOutput(stdoutFile);
    HANDLE err = OpenForOutput(stderrFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    // The child holds its own inherited copies, so these are closed whether or not it started.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        return -1;
    }
    // Zero or a negative limit means waiting without end.
    const DWORD wait = closeAfterMs > 0 ? static_cast<DWORD>(closeAfterMs) : INFINITE;
    if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
        // Closing its windows is what a user would do.
        EnumWindows(
            [](HWND window, LPARAM id) -> BOOL {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == static_cast<DWORD>(id)) {
                    PostMessageW(window, WM_CLOSE, 0, 0);
                }
                return TRUE;
            },
            static_cast<LPARAM>(process.dwProcessId));
        // This second wait has no limit: a child that answers WM_CLOSE with a question keeps the
        // caller here until it exits.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// _Exit alone would still run every library's detach code, and with it our destructors.
void EndProcessNow(int exitCode) {
    // Ends the process without running the DLLs' detach code; _Exit is reached only if this call
    // fails.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    std::_Exit(exitCode);
}

}  // namespace platform

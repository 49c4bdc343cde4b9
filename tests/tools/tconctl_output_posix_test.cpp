// tconctl's answers where they cannot be written: a command whose answer is its output must not
// end with 0 when nobody got the answer.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_program.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

enum class Output { kFullDisk, kClosed };

// Runs tconctl with its standard output on /dev/full or closed, stderr to `err`; the exit code.
int RunWithOutput(const std::vector<std::string>& arguments, Output output, const fs::path& err) {
    const std::string program = testsupport::BuiltProgram("tconctl").string();
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `storage`, so it must be complete before this loop: a
    // later insertion could move the strings and leave `argv` dangling.
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened while descriptor 1 is still in use: after the close below, this open could be
        // given number 1 and the program would have a working stdout. Truncating keeps an earlier
        // run's message from satisfying the next check.
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errFd, 2);
        if (output == Output::kFullDisk) {
            // Opening /dev/full succeeds and writes to it fail with ENOSPC, so the error appears
            // only once output is really flushed.
            dup2(open("/dev/full", O_WRONLY), 1);
        } else {
            close(1);
        }
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit keeps the forked copy from running the test program's
        // exit handlers or flushing its buffers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal gives -1, which cannot pass for the expected 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TconctlOutputTest, AnAnswerThatCannotBeWrittenFailsTheCommand) {
    testsupport::SimPanelFile panel;
    const fs::path err = panel.folder() / "err.txt";
    const std::vector<std::vector<std::string>> commands = {
        {"info", "--json"}, {"info"}, {"read-reg", "0x0100"}};
    for (const auto& command : commands) {
        for (const Output output : {Output::kFullDisk, Output::kClosed}) {
            SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : "") +
                         (output == Output::kFullDisk ? " to /dev/full" : " to a closed stdout"));
            EXPECT_EQ(RunWithOutput(command, output, err), 2);
            EXPECT_NE(testsupport::ReadFileText(err).find(
                          "tconctl: the answer could not be written to standard output"),
                      std::string::npos)
                << testsupport::ReadFileText(err);
        }
    }
}

}  // namespace

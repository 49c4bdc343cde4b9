/*
 * Runs another program and waits for it: posix_spawn starts it with its input from /dev/null and
 * its two outputs written to files, and waitpid collects how it ended. A time limit above zero
 * makes the wait a poll that ends in SIGTERM. The caller gets the program's exit code, or -1 when
 * it did not start or a signal ended it. Ending the calling process skips destructors and atexit
 * handlers.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

extern char** environ;

namespace platform {

int RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile,
               int closeAfterMs) {
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of storage, which must therefore be complete by now and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    pid_t ended = 0;
    // A limit of 25 polls at 0, 10 and 20 ms and then sends SIGTERM; zero or less skips the loop
    // and waits without limit.
    for (int waited = 0; closeAfterMs > 0 && waited < closeAfterMs; waited += 10) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended != 0) {
            break;
        }
        usleep(10 * 1000);
    }
    if (ended == 0) {
        if (closeAfterMs > 0) {
            kill(pid, SIGTERM);
        }
        ended = waitpid(pid, &status, 0);
    }
    if (ended != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void EndProcessNow(int exitCode) {
    std::_Exit(exitCode);
}

}  // namespace platform

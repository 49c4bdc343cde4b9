/*
 * Starts a built program in a child process, on a pseudo-terminal or on plain descriptors, and
 * lets a test signal it, hang up its terminal and collect its ending. On a terminal, a reader
 * thread gathers the output into a screen text shared under a lock. The ending is stored once the
 * child has been reaped, and later calls answer from it. The reader has to stop before the
 * terminal is closed.
 */
#include "launched_program_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "built_program.h"

namespace testsupport {
namespace {

// Runs in the child between fork and exec: only calls that are safe there.
[[noreturn]] void StartInChild(char* const* argv, const LaunchOptions& options, int in, int out,
                               int err) {
    // Ignored signals stay ignored across exec, so the test program's settings would otherwise
    // reach the launched one.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::signal(signal, SIG_DFL);
        }
    }
    // The signal mask also survives exec; a signal left blocked here would never be delivered to
    // the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Negative descriptors mean that forkpty has already put the terminal on 0, 1 and 2.
    if (in >= 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
    }
    // Comes after the dup2 calls, so that a test can start the program with 0, 1 or 2 closed.
    for (const int fd : options.closedDescriptors) {
        close(fd);
    }
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

std::string Describe(const Ending& ending) {
    return ending.exited ? "exit code " + std::to_string(ending.code)
                         : std::string("ended by signal ") + strsignal(ending.signal);
}

LaunchedProgram::LaunchedProgram(const std::string& name, const std::vector<std::string>& arguments,
                                 const LaunchOptions& options) {
    // Built before the fork, since allocating in the child is not safe when other threads exist.
    // argv points into these strings, so storage must not change from here on.
    std::vector<std::string> storage{BuiltProgram(name).string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    if (options.onTerminal || options.onTerminalNotItsOwn) {
        if (options.onTerminal) {
            pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
            if (pid_ == 0) {
                StartInChild(argv.data(), options, -1, -1, -1);
            }
        } else {
            // A new session of its own, and the terminal only as its descriptors: a dup makes no
            // terminal the controlling one, as an open by a session leader would.
            int device = -1;
            if (openpty(&terminal_, &device, nullptr, nullptr, nullptr) != 0) {
                return;
            }
            pid_ = fork();
            if (pid_ == 0) {
                setsid();
                StartInChild(argv.data(), options, device, device, device);
            }
            close(device);
        }
        // Whatever the program draws is read, so that it never waits on a full terminal.
        reader_ = std::thread([this] {
            char block[512];
            while (!stopReading_) {
                pollfd ready{terminal_, POLLIN, 0};
                // The 20 ms timeout lets the loop notice stopReading_ even when the program draws
                // nothing.
                if (poll(&ready, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t got = read(terminal_, block, sizeof block);
                if (got <= 0) {
                    return;
                }
                const std::lock_guard<std::mutex> hold(screenLock_);
                screen_.append(block, static_cast<std::size_t>(got));
            }
        });
        return;
    }
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = -1;
    int err = -1;
    if (options.outputToClosedPipe) {
        int outPipe[2];
        int errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
            return;
        }
        // With no read end left, the program's first write meets a broken pipe: SIGPIPE, or EPIPE
        // if it ignores that signal.
        close(outPipe[0]);
        close(errPipe[0]);
        out = outPipe[1];
        err = errPipe[1];
    } else {
        out = open((options.folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                   0644);
        err = open((options.folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                   0644);
    }
    pid_ = fork();
    if (pid_ == 0) {
        StartInChild(argv.data(), options, in, out, err);
    }
    for (const int fd : {in, out, err}) {
        close(fd);
    }
}

LaunchedProgram::~LaunchedProgram() {
    // A reaped child's process id may belong to another process, so only one without a stored
    // ending is killed. Waiting then leaves no zombie.
    if (pid_ > 0 && !ending_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    StopReadingTerminal();
    if (terminal_ >= 0) {
        close(terminal_);
    }
}

std::string LaunchedProgram::Screen() const {
    const std::lock_guard<std::mutex> hold(screenLock_);
    return screen_;
}

void LaunchedProgram::Signal(int signal) const {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

void LaunchedProgram::StopReadingTerminal() {
    stopReading_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

void LaunchedProgram::HangUp() {
    // The reader polls this descriptor; closed under it, the number could be reused for another
    // file.
    StopReadingTerminal();
    if (terminal_ >= 0) {
        close(terminal_);
        // Keeps the destructor from closing the descriptor a second time.
        terminal_ = -1;
    }
}

bool LaunchedProgram::EndsWithin(std::chrono::milliseconds limit) {
    if (ending_) {
        return true;
    }
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WNOHANG returns at once while the child runs. The check comes before the deadline test,
        // so even a zero limit looks once.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            Ending ending;
            ending.exited = WIFEXITED(status);
            // An exit with 3 gives code 3 and signal 0; a kill by SIGKILL gives code -1 and signal
            // 9.
            ending.code = ending.exited ? WEXITSTATUS(status) : -1;
            ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            ending_ = ending;
            return true;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        usleep(5000);
    }
}

Ending LaunchedProgram::Wait() {
    if (ending_) {
        return *ending_;
    }
    Ending ending;
    int status = 0;
    pid_t ended = -1;
    // A signal handled in the test program can interrupt the wait, which is then repeated.
    do {
        ended = waitpid(pid_, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended == pid_) {
        ending.exited = WIFEXITED(status);
        ending.code = ending.exited ? WEXITSTATUS(status) : -1;
        ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ending_ = ending;
    return ending;
}

}  // namespace testsupport

// One of our built programs started as the system around it might start it: with descriptors
// closed, under a file-size limit, writing into pipes nobody reads, or on a terminal that can be
// hung up; and sent signals while it runs. The signals and the signal mask are the system's
// defaults in the program, whatever this test process has set for itself.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct LaunchOptions {
    // Standard input reads /dev/null, standard output and error go to "out.txt" and "err.txt" in
    // this folder, unless changed below.
    std::filesystem::path folder;
    std::vector<int> closedDescriptors;          // closed just before the program starts
    std::optional<unsigned long> fileSizeLimit;  // bytes, as `ulimit -f` sets it
    bool outputToClosedPipe = false;             // stdout and stderr: pipes whose reader is gone
    bool onTerminal = false;  // 0, 1 and 2 on a new pseudo-terminal, its session's terminal
    // 0, 1 and 2 on a new pseudo-terminal that is not the program's controlling terminal, as
    // `setsid`, a service or a remote command given a terminal start it: its session has none.
    bool onTerminalNotItsOwn = false;
};

struct Ending {
    bool exited = false;  // by exit(), with `code`; otherwise ended by `signal`
    int code = -1;
    int signal = 0;
};
std::string Describe(const Ending& ending);

class LaunchedProgram {
  public:
    LaunchedProgram(const std::string& name, const std::vector<std::string>& arguments,
                    const LaunchOptions& options);
    ~LaunchedProgram();  // a program still running is killed
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // What the program's terminal has shown so far (onTerminal and onTerminalNotItsOwn).
    std::string Screen() const;
    void Signal(int signal) const;
    // Closes the terminal as a window closing would: the kernel sends the session SIGHUP and
    // SIGCONT, and the terminal reads and writes fail from then on.
    void HangUp();
    Ending Wait();
    // Whether it ended within `limit`; a program that goes on is left running.
    bool EndsWithin(std::chrono::milliseconds limit);

  private:
    void StopReadingTerminal();

    pid_t pid_ = -1;
    int terminal_ = -1;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex screenLock_;
    std::string screen_;
    std::thread reader_;
    std::optional<Ending> ending_;
};

}  // namespace testsupport

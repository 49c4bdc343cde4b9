// The rework tool where only a POSIX system can put it: on a person's terminal, and in a folder
// that is gone by the time the result is written.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "built_program.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

class TavikPosixTest : public ::testing::Test {
  protected:
    void SetUp() override { previousFolder_ = fs::current_path(); }
    void TearDown() override { fs::current_path(previousFolder_); }

    fs::path previousFolder_;
};

// On a terminal the window is seen, so a failed window start waits for the person to close it,
// as the window on a desktop does, and its status line says why and that Esc closes it.
TEST_F(TavikPosixTest, OnATerminalAFailedWindowStartWaitsForThePersonToCloseIt) {
    testsupport::SimPanelFile panel(nlohmann::json{{"rework_ack_attempt", 0}});
    fs::current_path(panel.folder());
    const std::string program = testsupport::BuiltProgram("tavik").string();

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The caption shows before the start fails; the window is then drawn again with the controls
    // disabled, and stays.
    std::string screen;
    char block[512];
    bool closed = false;
    bool stillRunningWhenClosed = false;
    for (;;) {
        const ssize_t got = read(terminal, block, sizeof block);
        if (got > 0) {
            screen.append(block, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
        if (!closed && screen.find("Update tool for INTEL, v0.80(6)") != std::string::npos) {
            // Long after the rework-mode attempts are over: the run must still be waiting.
            usleep(1500 * 1000);
            int status = 0;
            stillRunningWhenClosed = waitpid(pid, &status, WNOHANG) == 0;
            (void)!write(terminal, "\x1b", 1);
            closed = true;
        }
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(closed) << screen;
    EXPECT_TRUE(stillRunningWhenClosed);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(screen.find("Tavik:"), std::string::npos) << screen;
    // The window says what failed and how to close it, rather than dots that seem busy for good.
    EXPECT_NE(screen.find("the TCON did not acknowledge rework mode; nothing was done. Esc closes "
                          "this window"),
              std::string::npos)
        << screen;
    EXPECT_FALSE(fs::exists(panel.folder() / "Update.txt"));
}

// The rework passes but its record cannot be written: the run says what the result was and ends
// with 6, never 0.
TEST_F(TavikPosixTest, AResultThatCannotBeWrittenIsSaidAndEndsTheRunWith6) {
    testsupport::SimPanelFile panel(nlohmann::json{{"status_reg1", 0x00}});
    const fs::path gone = testsupport::MakeScratchFolder("tavik-gone");
    fs::current_path(gone);
    fs::remove(gone);  // the folder the run is in, removed under it
    const testsupport::ProgramOutcome run =
        testsupport::RunBuiltProgram("tavik", {}, panel.folder());
    fs::current_path(previousFolder_);
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_NE(run.err.find("Tavik: Update.txt was not written ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("); the result was \"Rework Pass\"\n"), std::string::npos) << run.err;
}

}  // namespace

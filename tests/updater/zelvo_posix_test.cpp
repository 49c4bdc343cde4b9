// What only a POSIX system can plant in the updater's way: a FIFO named as its image or as its log.
// Opening either would wait for a writer or a reader that never comes.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launched_program_posix.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "zelvo_run.h"

namespace {

TEST_F(ZelvoRunTest, AFifoNamedAsTheImageIsAFileThatCannotBeOpened) {
    UsePanel();
    ASSERT_EQ(mkfifo((panel->folder() / "code.vec").c_str(), 0600), 0);
    EXPECT_EQ(Zelvo({"/f", "code.vec"}), 2);
    EXPECT_TRUE(panel->TraceLines().empty());
}

TEST_F(ZelvoRunTest, AFifoNamedAsTheRunLogIsPassedOver) {
    UsePanel();
    const auto fifo = panel->folder() / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    platform::SetEnv("ZELVO_LOG", fifo.string());
    EXPECT_EQ(Zelvo({"/version", "/cfg"}), 0);
    EXPECT_EQ(FileText("cfg_version.int"), "0x0405\r\n");
}

// Someone who can create names in the log's folder swaps a FIFO and a file under the log's name
// all through a pass, and plants a link there: the pass neither waits on the FIFO nor appends
// through the link, and ends as it would without a log.
TEST_F(ZelvoRunTest, TheRunLogIsWrittenOnlyAsTheRegularFileItWasWhenOpened) {
    UsePanel();
    const auto log = panel->folder() / "swapped.log";
    platform::SetEnv("ZELVO_LOG", log.string());
    std::atomic<bool> running = true;
    std::thread swapper([&] {
        const auto fifo = panel->folder() / "fifo.tmp";
        const auto file = panel->folder() / "file.tmp";
        while (running) {
            ::mkfifo(fifo.c_str(), 0600);
            std::rename(fifo.c_str(), log.c_str());
            std::ofstream(file).put('\n');
            std::rename(file.c_str(), log.c_str());
        }
    });
    const int swapped = Zelvo({"/version", "/cfg"});
    running = false;
    swapper.join();
    EXPECT_EQ(swapped, 0);
    EXPECT_EQ(FileText("cfg_version.int"), "0x0405\r\n");

    const auto victim = testsupport::PlantLinkToVictim(panel->folder(), "linked.log");
    ASSERT_TRUE(victim);
    platform::SetEnv("ZELVO_LOG", (panel->folder() / "linked.log").string());
    EXPECT_EQ(Zelvo({"/version", "/cfg"}), 0);
    EXPECT_EQ(testsupport::ReadFileText(*victim), "keep me");
    platform::UnsetEnv("ZELVO_LOG");
}

// A station that stops the updater (SIGTERM) before its task has run must not read a pass: the
// run ends with 13 when the window saw the request, or by the signal when it came earlier still,
// and nothing reaches the panel either way.
TEST_F(ZelvoRunTest, AWindowClosedBeforeItsTaskRanIsNoPass) {
    UsePanel();
    WriteVec("code.vec", CodeImage(0x7000, 0x0140));
    std::filesystem::remove(panel->folder() / "run.log");
    const int exitCode =
        platform::RunProcess(ZelvoProgram(), {"/f", "code.vec"}, panel->folder() / "stdout.txt",
                             panel->folder() / "stderr.txt", 1);
    EXPECT_TRUE(exitCode == 13 || exitCode == -1) << exitCode;
    EXPECT_TRUE(panel->TraceLines().empty());
    if (exitCode == 13) {
        const auto log = LogLines();
        EXPECT_NE(std::find(log.begin(), log.end(), " [Error] Window closed before its task ran"),
                  log.end());
    }
}

// Services and cron run under the C locale, where no byte above 0x7F is a character; a file name
// is bytes all the same, and the updater opens the file by the bytes it was given.
TEST_F(ZelvoRunTest, AnImageNameIsOpenedByItsBytesWhateverTheLocale) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"C", "bild-\xC3\xA4.vec"},        // UTF-8, which the C locale cannot decode
        {"C.UTF-8", "bild-\xE4.vec"},      // Latin-1, which is no UTF-8
        {"C.UTF-8", "bild-\xC3\xA4.vec"},  // decodes, and must encode back the same
    };
    for (const auto& [locale, name] : cases) {
        SCOPED_TRACE(std::string(locale) + " " + name);
        UsePanel();
        const auto image = CodeImage(0x7000, 0x0140);
        const auto written = WriteVec("code.vec", image);
        std::filesystem::rename(written, panel->folder() / name);
        platform::SetEnv("LC_ALL", locale);
        const int exitCode = Zelvo({"/f", name});
        platform::UnsetEnv("LC_ALL");
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Flash(0x4000, 0x7000), image);
    }
}

}  // namespace

namespace {

// On a person's terminal every failed pass leaves one line in words in its window's status line:
// the cause and the exit code, where the run log (which nobody sees without ZELVO_LOG) has the
// numbers. A line of numbers in the log is followed by the same words.
TEST_F(ZelvoRunTest, OnATerminalAFailedPassSaysWhyInItsWindow) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        nlohmann::json panelKeys;
        int exitCode;
        const char* shown;
        const char* logged;              // the line after the numbers, or none
        bool terminalNotItsOwn = false;  // no window drawn there: one line on standard error
    };
    const std::vector<Case> cases = {
        {"no arguments",
         {},
         {},
         1,
         "Failed (exit code 1): the command line is not one zelvo takes",
         nullptr},
        {"--help",
         {"--help"},
         {},
         1,
         "Failed (exit code 1): the command line is not one zelvo takes",
         nullptr},
        {"/f without an image",
         {"/f"},
         {},
         1,
         "Failed (exit code 1): the command line is not one zelvo takes",
         nullptr},
        {"an image that is not there",
         {"/f", "nothere.vec"},
         {},
         2,
         "Failed (exit code 2): cannot open nothere.vec: No such file or directory",
         " [Reason] : cannot open nothere.vec: No such file or directory"},
        {"no runtime answers",
         {"/version"},
         {{"fail_init", "init"}},
         5,
         "Failed (exit code 5): no graphics runtime serves this notebook's GPU",
         nullptr},
        {"writes refused for want of administrator rights",
         {"/f", "code.vec"},
         {{"administrator", false}},
         11,
         "Failed (exit code 11): the graphics runtime refuses AUX writes without administrator "
         "rights: run it from an administrator prompt",
         " [Reason] : the graphics runtime refuses AUX writes without administrator rights"},
        {"an image that is not there, on a terminal not its own",
         {"/f", "nothere.vec"},
         {},
         2,
         "zelvo: Failed (exit code 2): cannot open nothere.vec: No such file or directory",
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel(c.panelKeys);
        WriteVec("code.vec", CodeImage(0x7000, 0x0140));
        std::filesystem::remove(panel->folder() / "run.log");
        testsupport::LaunchOptions options;
        options.folder = panel->folder();
        options.onTerminal = !c.terminalNotItsOwn;
        options.onTerminalNotItsOwn = c.terminalNotItsOwn;
        testsupport::LaunchedProgram run("zelvo", c.arguments, options);
        const testsupport::Ending ending = run.Wait();
        EXPECT_TRUE(ending.exited && ending.code == c.exitCode) << testsupport::Describe(ending);
        // The last of the screen may still be on its way when the program has ended.
        std::string screen = run.Screen();
        for (int i = 0; i < 100 && screen.find(c.shown) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            screen = run.Screen();
        }
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        if (c.logged != nullptr) {
            const auto log = LogLines();
            const auto words = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
                return line.starts_with(c.logged);
            });
            ASSERT_NE(words, log.end());
            // Right after the line of numbers it explains.
            const std::string& numbers = *(words - 1);
            EXPECT_TRUE(numbers.find("ret_value = ") != std::string::npos ||
                        numbers.find("return code(") != std::string::npos)
                << numbers;
        }
    }
}

}  // namespace

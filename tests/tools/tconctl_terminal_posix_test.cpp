// tconctl at a person's terminal: the restore asks before it erases, and the long commands show
// which sector they are at. The program runs on a pseudo-terminal, the answer typed ahead into it.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "built_program.h"
#include "image/sha256.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Seen {
    int exitCode;
    std::string screen;  // everything the terminal showed, the echo of the typed answer included
};

// Runs tconctl with stdin, stdout and stderr on one terminal; `typed` is typed once the question
// has shown and `atQuestion` has run, `typedAhead` at once, before any question.
Seen RunOnTerminal(const std::vector<std::string>& arguments, const std::string& typed,
                   const std::function<void()>& atQuestion = {},
                   const std::string& typedAhead = "") {
    const fs::path program = testsupport::BuiltProgram("tconctl");
    std::vector<std::string> storage{program.string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        return {-1, "forkpty failed"};
    }
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto type = [&] { (void)!write(terminal, typed.data(), typed.size()); };
    if (!typedAhead.empty()) {
        (void)!write(terminal, typedAhead.data(), typedAhead.size());
    }
    bool typedYet = typed.empty();
    std::string screen;
    char block[512];
    for (;;) {
        const ssize_t got = read(terminal, block, sizeof block);
        if (got > 0) {
            screen.append(block, static_cast<std::size_t>(got));
            if (!typedYet && screen.find("[y/N] ") != std::string::npos) {
                if (atQuestion) {
                    atQuestion();
                }
                type();
                typedYet = true;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has ended and closed its side
        }
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, screen};
}

class TconctlTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel_ = std::make_unique<testsupport::SimPanelFile>(nlohmann::json{
            {"flash", "panel.flash.bin"}, {"rework_mode", true}, {"status_reg1", 0x1C}});
        flash_ = Bytes(0x10000, 0x3C);
        Write("panel.flash.bin", flash_);
        copy_ = Write("copy.bin", Bytes(0x2000, 0xA7));
    }

    fs::path Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(panel_->folder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return panel_->folder() / name;
    }

    Bytes Flash(std::size_t from, std::size_t length) const {
        const std::string text = testsupport::ReadFileText(panel_->folder() / "panel.flash.bin");
        return {text.begin() + static_cast<std::ptrdiff_t>(from),
                text.begin() + static_cast<std::ptrdiff_t>(from + length)};
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
    Bytes flash_;
    fs::path copy_;
};

TEST_F(TconctlTerminalTest, RestoreGoesOnOnlyAfterAYes) {
    for (const std::string answer : {"n", "", "yess", "no"}) {
        SCOPED_TRACE("answered '" + answer + "'");
        const Seen refused =
            RunOnTerminal({"restore", copy_.string(), "--from", "0x4000"}, answer + "\n");
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.screen.find("and write " + copy_.string() + " there? [y/N] "),
                  std::string::npos)
            << refused.screen;
        EXPECT_NE(refused.screen.find("tconctl: not confirmed; nothing was written"),
                  std::string::npos)
            << refused.screen;
    }
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_EQ(Flash(0, 0x10000), flash_);

    // Input that ends without a line is no answer either.
    const Seen ended = RunOnTerminal({"restore", copy_.string()}, "\x04");
    EXPECT_EQ(ended.exitCode, 1) << ended.screen;
    EXPECT_TRUE(panel_->TraceLines().empty());

    for (const std::string answer : {"y", " YES "}) {
        SCOPED_TRACE("answered '" + answer + "'");
        const Seen confirmed =
            RunOnTerminal({"restore", copy_.string(), "--from", "0x4000"}, answer + "\n");
        EXPECT_EQ(confirmed.exitCode, 0) << confirmed.screen;
        EXPECT_EQ(Flash(0x4000, 0x2000), Bytes(0x2000, 0xA7));
        Write("panel.flash.bin", flash_);
    }
}

// A key pressed before the question showed (a "y" meant for something else, or typed while the
// file was read) does not answer it: only what is typed at the question does.
TEST_F(TconctlTerminalTest, WhatWasTypedBeforeTheQuestionDoesNotAnswerIt) {
    const Seen refused =
        RunOnTerminal({"restore", copy_.string(), "--from", "0x4000"}, "n\n", {}, "y\n");
    EXPECT_EQ(refused.exitCode, 1) << refused.screen;
    EXPECT_NE(refused.screen.find("tconctl: not confirmed; nothing was written"), std::string::npos)
        << refused.screen;
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_EQ(Flash(0, 0x10000), flash_);
}

// The update's question says what is written over what, and the image's SHA-256, for a person to
// compare with the one its maker published.
TEST_F(TconctlTerminalTest, TheUpdateAsksWithBothVersionsAndTheImagesDigest) {
    Bytes code(0x8000, 0x57);
    code[0] = static_cast<std::uint8_t>((code.size() - 8) >> 8);
    code[1] = static_cast<std::uint8_t>(code.size() - 8);
    code[0x6004] = 0x01;
    code[0x6005] = 0x40;
    std::string text;
    char record[8];
    for (const auto byte : code) {
        std::snprintf(record, sizeof record, "%02X\n", byte);
        text += record;
    }
    const fs::path image = Write("code.vec", Bytes(text.begin(), text.end()));
    const std::string digest = image::DigestHex(image::Sha256Of(Bytes(text.begin(), text.end())));
    const Seen refused = RunOnTerminal({"update", image.string()}, "n\n");
    EXPECT_EQ(refused.exitCode, 1);
    // The flash of 0x3C bytes reads as firmware 0x003C.
    EXPECT_NE(
        refused.screen.find("Write " + image.string() + " (firmware 0x0140, SHA-256 " + digest +
                            ") over firmware 0x003C, erasing the flash at "
                            "0x004000-0x00BFFF? [y/N] "),
        std::string::npos)
        << refused.screen;
    EXPECT_EQ(Flash(0, 0x10000), flash_);
}

// A file name whose control characters would rewrite the question on the terminal is shown with
// them escaped, as the updater's run log shows them.
TEST_F(TconctlTerminalTest, TheQuestionShowsControlCharactersOfTheNameEscaped) {
    const fs::path named = Write("x\r\x1b[2Kharmless\x07.bin", Bytes(0x1000, 0xA7));
    const Seen refused = RunOnTerminal({"restore", named.string(), "--from", "0x0000"}, "n\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.screen.find("write " + (panel_->folder() / "x").string() +
                                  "\\x0D\\x1B[2Kharmless\\x07.bin there? [y/N] "),
              std::string::npos)
        << refused.screen;
    EXPECT_EQ(refused.screen.find('\x1b'), std::string::npos) << refused.screen;
    EXPECT_EQ(refused.screen.find('\x07'), std::string::npos) << refused.screen;
}

// What is written is the file as it was when the question was asked: a file changed or cut short
// while the person decides neither mixes into the flash nor turns into a refusal halfway.
TEST_F(TconctlTerminalTest, RestoreWritesTheFileAsItWasWhenAsked) {
    for (const Bytes& changed : {Bytes(0x2000, 0x55), Bytes(0x1001, 0x55)}) {
        SCOPED_TRACE(changed.size());
        Write("panel.flash.bin", flash_);
        const Seen seen = RunOnTerminal({"restore", copy_.string(), "--from", "0x4000"}, "y\n",
                                        [&] { Write("copy.bin", changed); });
        EXPECT_EQ(seen.exitCode, 0) << seen.screen;
        EXPECT_EQ(Flash(0x4000, 0x2000), Bytes(0x2000, 0xA7));
        Write("copy.bin", Bytes(0x2000, 0xA7));
    }
}

// Each long step draws its line, in the same form, counting the sector in hand as done so that the
// last one reads 100%, and clears it before the command's own last line.
TEST_F(TconctlTerminalTest, LongCommandsShowWhichSectorTheyAreAt) {
    {
        // A code image of seven sectors, the fewest that hold its version bytes, its length field
        // covering it.
        std::ofstream image(panel_->folder() / "code.vec");
        for (std::size_t i = 0; i < 0x7000; ++i) {
            char record[8];
            const unsigned byte = i == 0 ? (0x7000 - 8) >> 8 : i == 1 ? (0x7000 - 8) & 0xFF : 0x5A;
            std::snprintf(record, sizeof record, "%02X\n", byte);
            image << record;
        }
    }
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> progress;  // each shown, in this order
        std::string last;
        nlohmann::json panelKeys = nlohmann::json::object();
    };
    const std::vector<Case> cases = {
        {{"restore", copy_.string(), "--from", "0x0000", "--yes"},
         {"\rRestoring the sector at 0x000000: 1 of 2 (50%)",
          "\rRestoring the sector at 0x001000: 2 of 2 (100%)"},
         "Restored 0x2000 bytes"},
        {{"verify", copy_.string(), "--from", "0x0000"},
         {"\rComparing the sector at 0x001000: 2 of 2 (100%)"},
         "The flash from 0x000000 to 0x001FFF equals"},
        {{"dump", (panel_->folder() / "dump.bin").string(), "--length", "0x2000"},
         {"\rReading the sector at 0x001000: 2 of 2 (100%)"},
         "Dumped 0x2000 bytes"},
        {{"update", (panel_->folder() / "code.vec").string(), "--yes"},
         {"\rBacking up: 1 of 7 sectors (14%)", "\rBacking up: 7 of 7 sectors (100%)",
          "\rUpdating the sector at 0x00A000: 7 of 7 (100%)",
          "\rVerifying the sector at 0x004000: 1 of 7 (14%)",
          "\rVerifying the sector at 0x00A000: 7 of 7 (100%)"},
         "Updated and verified 0x004000-0x00AFFF"},
        // The wait for rework mode, outside it.
        {{"dump", (panel_->folder() / "dump2.bin").string(), "--length", "0x1000"},
         {"\rEntering rework mode: turning SP off (", "\rEntering rework mode: done (100%)",
          "\rReading the sector at 0x000000: 1 of 1 (100%)"},
         "Dumped 0x1000 bytes",
         {{"rework_mode", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        if (!c.panelKeys.empty()) {
            panel_->Change(c.panelKeys);
        }
        const Seen seen = RunOnTerminal(c.arguments, "");
        EXPECT_EQ(seen.exitCode, 0) << seen.screen;
        std::size_t shown = 0;
        for (const std::string& step : c.progress) {
            shown = seen.screen.find(step, shown);
            ASSERT_NE(shown, std::string::npos) << step << " in\n" << seen.screen;
        }
        // Blanks over the widest line, then the command's own.
        const auto last = seen.screen.find(c.last, shown);
        ASSERT_NE(last, std::string::npos) << seen.screen;
        EXPECT_EQ(seen.screen.rfind('\r', last), last - 1) << seen.screen;
        EXPECT_EQ(seen.screen.substr(seen.screen.rfind('\r', last - 2) + 1, 1), " ") << seen.screen;
    }
}

}  // namespace

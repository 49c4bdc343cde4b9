// What the system around a running program does to it: a closed terminal, Ctrl-C and the other
// requests to stop, a file-size limit, a pipe nobody reads, descriptors closed at start. Each is
// met by the real programs on a simulated panel, as a user or a service manager would bring it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launched_program_posix.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testsupport::Describe;
using testsupport::Ending;
using testsupport::LaunchedProgram;
using testsupport::LaunchOptions;

constexpr int kProtected = 0x1C;  // status register 1 with the whole array protected
constexpr int kProtectionBits = 0x7C;
constexpr std::uint32_t kCodeAt = 0x4000;
constexpr auto kGiveUp = std::chrono::seconds(120);

// A code image whose length field covers `size` bytes.
Bytes CodeImage(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 0x57);
    }
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    return bytes;
}

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SurroundingsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::UnsetEnv("ZELVO_LOG");
        if (panel_) {
            fs::current_path(previousFolder_);
        }
        panel_.reset();
    }

    // In rework mode and protected, with an older firmware (0x0120) that tavik reworks; `keys`
    // over these.
    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        if (panel_) {
            fs::current_path(previousFolder_);
            panel_.reset();  // its destructor clears the variable that the new one sets
        }
        nlohmann::json panel = {{"flash", "panel.flash.bin"},
                                {"rework_mode", true},
                                {"status_reg1", kProtected},
                                {"status_reg2", 0x02}};
        panel.update(keys);
        panel_ = std::make_unique<testsupport::SimPanelFile>(panel);
        factoryFlash_ = Bytes(0x10000, 0x05);
        factoryFlash_[0xA004] = 0x01;
        factoryFlash_[0xA005] = 0x20;
        Write("panel.flash.bin", factoryFlash_);
        previousFolder_ = fs::current_path();
        fs::current_path(panel_->folder());
    }

    fs::path Folder() const { return panel_->folder(); }

    fs::path Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(Folder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Folder() / name;
    }

    fs::path WriteVec(const std::string& name, const Bytes& bytes) const {
        std::ofstream file(Folder() / name, std::ios::binary);
        char line[8];
        for (const std::uint8_t byte : bytes) {
            std::snprintf(line, sizeof line, "%02X\r\n", byte);
            file << line;
        }
        return Folder() / name;
    }

    Bytes Flash(std::size_t from, std::size_t length) const {
        const std::string text = testsupport::ReadFileText(Folder() / "panel.flash.bin");
        if (text.size() < from + length) {
            return {};
        }
        return {text.begin() + static_cast<std::ptrdiff_t>(from),
                text.begin() + static_cast<std::ptrdiff_t>(from + length)};
    }

    // Status register 1 as the panel file holds it; -1 while the file is being replaced.
    int StatusReg1() const {
        const auto panel =
            nlohmann::json::parse(testsupport::ReadFileText(panel_->path()), nullptr, false);
        return panel.is_object() && panel.contains("status_reg1") ? panel["status_reg1"].get<int>()
                                                                  : -1;
    }

    bool ProtectionLifted() const {
        const int reg = StatusReg1();
        return reg >= 0 && (reg & kProtectionBits) == 0;
    }

    LaunchOptions Options() const {
        LaunchOptions options;
        options.folder = Folder();
        return options;
    }

    // Every file of the panel's folder that holds `text`.
    std::vector<std::string> FilesHolding(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(Folder())) {
            if (testsupport::ReadFileText(entry.path()).find(text) != std::string::npos) {
                found.push_back(entry.path().filename().string());
            }
        }
        return found;
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
    Bytes factoryFlash_;
    fs::path previousFolder_;
};

// What a pass writes, and how to tell that it has all arrived.
struct Pass {
    std::string program;
    std::vector<std::string> arguments;
};

class PassTest : public SurroundingsTest {
  protected:
    // A panel slow enough for a pass to take a while, and the files each pass needs: `pass` is a
    // program, or "tconctl update" for tconctl's update in place of its restore.
    Pass Prepare(const std::string& pass) {
        const std::string program = pass.substr(0, pass.find(' '));
        UsePanel({{"aux_latency_us", 100}});
        image_ = CodeImage(0x7000);
        WriteVec("code.vec", image_);
        Write("copy.bin", image_);
        if (program == "zelvo") {
            return {program, {"/f", "code.vec"}};
        }
        if (program == "tavik") {
            return {program, {}};
        }
        if (pass == "tconctl update") {
            return {program, {"update", "code.vec", "--yes"}};
        }
        return {program, {"restore", "--yes", "copy.bin", "--from", "0x4000"}};
    }

    // The whole pass arrived, the protection is back, and no journal is left for recover.
    void ExpectPassComplete(const std::string& program) const {
        EXPECT_EQ(StatusReg1(), kProtected);
        EXPECT_TRUE(panel_->Journals().empty());
        if (program == "tavik") {
            EXPECT_EQ(testsupport::ReadFileText(Folder() / "Update.txt").rfind("Rework Pass", 0),
                      0u);
        } else {
            EXPECT_EQ(Flash(kCodeAt, image_.size()), image_);
        }
    }

    Bytes image_;
};

TEST_F(PassTest, APassUnderWayFinishesWhateverAsksItsProgramToStop) {
    struct Case {
        std::string pass;  // as Prepare takes it
        std::vector<int> signals;
    };
    const std::vector<Case> cases = {
        {"zelvo", {SIGHUP, SIGCONT}},  // what a closed terminal sends
        {"zelvo", {SIGQUIT, SIGINT, SIGTERM}},
        {"tavik", {SIGHUP, SIGCONT}},
        {"tavik", {SIGTERM, SIGQUIT}},
        {"tconctl", {SIGINT}},
        {"tconctl", {SIGHUP, SIGCONT, SIGINT, SIGQUIT, SIGTERM}},
        {"tconctl update", {SIGHUP, SIGCONT}},
        {"tconctl update", {SIGTERM, SIGINT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass + " sent " + std::to_string(c.signals.size()) + " signal(s), the " +
                     "first " + strsignal(c.signals.front()));
        const Pass pass = Prepare(c.pass);
        LaunchedProgram run(pass.program, pass.arguments, Options());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitFor([&] { return ProtectionLifted(); })) << "the pass never started";
        for (const int signal : c.signals) {
            run.Signal(signal);
        }
        const Ending ending = run.Wait();
        EXPECT_TRUE(ending.exited && ending.code == 0) << Describe(ending);
        ExpectPassComplete(pass.program);
    }
}

// The terminal itself goes away, with the program drawing its progress on it.
TEST_F(PassTest, APassOnATerminalThatIsClosedFinishes) {
    for (const std::string name : {"zelvo", "tavik", "tconctl", "tconctl update"}) {
        SCOPED_TRACE(name);
        const Pass pass = Prepare(name);
        const std::string& program = pass.program;
        LaunchOptions options = Options();
        options.onTerminal = true;
        LaunchedProgram run(pass.program, pass.arguments, options);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitFor([&] { return ProtectionLifted(); })) << "the pass never started";
        run.HangUp();
        const Ending ending = run.Wait();
        EXPECT_TRUE(ending.exited && ending.code == 0) << Describe(ending);
        ExpectPassComplete(program);
    }
}

// A request before the pass has begun stops it with nothing done; one that comes once the task
// has started lets it finish. Never anything in between.
TEST_F(SurroundingsTest, ARequestToStopBeforeTheTaskLeavesThePanelAsItWas) {
    for (const int signal : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        UsePanel();
        const Bytes image = CodeImage(0x8000);
        WriteVec("code.vec", image);
        platform::SetEnv("ZELVO_LOG", (Folder() / "run.log").string());
        LaunchedProgram run("zelvo", {"/f", "code.vec"}, Options());
        ASSERT_TRUE(WaitFor([&] {
            return testsupport::ReadFileText(Folder() / "run.log").find("==[START]") !=
                   std::string::npos;
        }));
        run.Signal(signal);
        const Ending ending = run.Wait();
        ASSERT_TRUE(ending.exited) << Describe(ending);
        if (ending.code == 13) {
            EXPECT_EQ(Flash(0, 0x10000), factoryFlash_);
        } else {
            EXPECT_EQ(ending.code, 0);
            EXPECT_EQ(Flash(kCodeAt, image.size()), image);
        }
        EXPECT_EQ(StatusReg1(), kProtected);
    }
}

// tavik's window waits to be closed when rework mode is not acknowledged; a closed terminal is
// such a close.
TEST_F(SurroundingsTest, AWaitingWindowClosesWithItsTerminal) {
    UsePanel({{"rework_ack_attempt", 0}});
    LaunchOptions options = Options();
    options.onTerminal = true;
    LaunchedProgram run("tavik", {}, options);
    ASSERT_TRUE(WaitFor([&] { return !panel_->TraceLines().empty(); }));
    run.HangUp();
    const Ending ending = run.Wait();
    EXPECT_TRUE(ending.exited && ending.code == 2) << Describe(ending);
    EXPECT_FALSE(fs::exists(Folder() / "Update.txt"));
}

// A terminal that is not the program's controlling one (setsid, a service, a remote command given
// a terminal) sends it no hang-up and no keys: a window waiting there could never be closed, so it
// is a window nobody sees, and the run ends at once as with no terminal at all.
TEST_F(SurroundingsTest, AWindowOnATerminalThatIsNotItsOwnIsOneNobodySees) {
    UsePanel({{"rework_mode", false}, {"rework_ack_attempt", 0}});
    LaunchOptions options = Options();
    options.onTerminalNotItsOwn = true;
    LaunchedProgram run("tavik", {}, options);
    ASSERT_TRUE(run.EndsWithin(kGiveUp)) << "still waiting on a window nobody can close";
    const Ending ending = run.Wait();
    EXPECT_TRUE(ending.exited && ending.code == 7) << Describe(ending);
    EXPECT_FALSE(fs::exists(Folder() / "Update.txt"));
    EXPECT_FALSE(panel_->TraceLines().empty());
}

// Started with standard descriptors closed, a program's own files (its lock, the panel) would
// take their numbers, and what it prints for a person would be written into them.
TEST_F(SurroundingsTest, ClosedStandardDescriptorsReceiveNothingOfOurs) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::vector<int> closed;
        nlohmann::json panel;  // over the defaults, outside rework mode
        int exitCode;
    };
    const nlohmann::json deadLink = {{"fail_aux_at", 1}};
    const std::vector<Case> cases = {
        // Outside rework mode tconctl says so on stdout before it enters it.
        {"tconctl", {"dump", "dump.bin"}, {0, 1}, {}, 0},
        {"tconctl", {"dump", "dump.bin"}, {0, 1, 2}, {}, 0},
        {"tconctl", {"dump", "dump.bin"}, {1}, {}, 0},
        // The answer is the output, and nobody receives it: a failure, and still in no file.
        {"tconctl", {"read-reg", "0x02E1"}, {1, 2}, {}, 2},
        {"tconctl", {"info"}, {2}, deadLink, 5},  // its failure is a line on stderr
        {"auxprobe", {"0x00000", "16"}, {0, 1}, {}, 0},
        {"zelvo", {"/f", "code.vec"}, {0, 1, 2}, {}, 0},
        {"tavik", {}, {0, 1, 2}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + (c.arguments.empty() ? "" : c.arguments.front()) + " with " +
                     std::to_string(c.closed.size()) + " closed, the first " +
                     std::to_string(c.closed.front()));
        nlohmann::json keys = {{"rework_mode", false}};
        if (c.panel.is_object()) {
            keys.update(c.panel);
        }
        UsePanel(keys);
        const Bytes image = CodeImage(0x7000);
        WriteVec("code.vec", image);
        LaunchOptions options = Options();
        options.closedDescriptors = c.closed;
        LaunchedProgram run(c.program, c.arguments, options);
        const Ending ending = run.Wait();
        EXPECT_TRUE(ending.exited && ending.code == c.exitCode) << Describe(ending);
        fs::remove(Folder() / "out.txt");  // what the open descriptors rightly received
        fs::remove(Folder() / "err.txt");
        for (const char* text : {"rework mode", "tconctl", "DPCD", "Tavik", " = 0x"}) {
            EXPECT_EQ(FilesHolding(text), std::vector<std::string>{}) << text;
        }
        const auto panelFile =
            nlohmann::json::parse(testsupport::ReadFileText(panel_->path()), nullptr, false);
        EXPECT_TRUE(panelFile.is_object());
        if (c.exitCode != 0) {
            continue;
        }
        if (c.arguments.size() > 1 && c.arguments.front() == "dump") {
            EXPECT_EQ(testsupport::ReadFileText(Folder() / "dump.bin"),
                      testsupport::ReadFileText(Folder() / "panel.flash.bin").substr(0, 0xC000));
        }
        if (c.program == "zelvo") {
            EXPECT_EQ(Flash(kCodeAt, image.size()), image);
        }
        if (c.program == "tavik") {
            EXPECT_EQ(testsupport::ReadFileText(Folder() / "Update.txt").rfind("Rework Pass", 0),
                      0u);
        }
    }
}

// Under `ulimit -f` a write that crosses the limit fails (EFBIG) like any failed write, where the
// default of SIGXFSZ would end the program there and then.
TEST_F(SurroundingsTest, AWriteThatCrossesTheFileSizeLimitFailsLikeAnyWrite) {
    // A version file: the documented failure, nothing reported as read.
    UsePanel();
    LaunchOptions options = Options();
    options.fileSizeLimit = 4;
    Ending ending = LaunchedProgram("zelvo", {"/version", "/cfg"}, options).Wait();
    EXPECT_TRUE(ending.exited && ending.code == 2) << Describe(ending);
    EXPECT_FALSE(fs::exists(Folder() / "cfg_version.int"));

    // A dump: a failure, and no file, not even a part of one.
    options.fileSizeLimit = 0x2000;
    ending = LaunchedProgram("tconctl", {"dump", "dump.bin"}, options).Wait();
    EXPECT_TRUE(ending.exited && ending.code == 2) << Describe(ending);
    for (const auto& entry : fs::directory_iterator(Folder())) {
        EXPECT_EQ(entry.path().filename().string().rfind("dump.bin", 0), std::string::npos)
            << entry.path();
    }

    // The run log, crossing the limit in the middle of an update: the update goes on. The limit
    // leaves the panel's own 64 KiB flash file room.
    const unsigned long limit = 0x11000;
    const Bytes image = CodeImage(0x8000);
    WriteVec("code.vec", image);
    const fs::path log = Folder() / "run.log";
    std::ofstream(log) << std::string(limit - 200, '#');
    platform::SetEnv("ZELVO_LOG", log.string());
    options.fileSizeLimit = limit;
    ending = LaunchedProgram("zelvo", {"/f", "code.vec"}, options).Wait();
    EXPECT_TRUE(ending.exited && ending.code == 0) << Describe(ending);
    EXPECT_EQ(Flash(kCodeAt, image.size()), image);
    EXPECT_EQ(StatusReg1(), kProtected);
    EXPECT_LE(fs::file_size(log), limit);
    EXPECT_NE(testsupport::ReadFileText(log).find("==[START]"), std::string::npos);
}

// A record that the file-size limit cuts part-way changes no ending, and each program tells it
// when its run ends, not only at the opening, where the record was still whole.
TEST_F(SurroundingsTest, ARecordCutByTheFileSizeLimitIsToldWhenTheRunEnds) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"tconctl", {"info"}},
        {"zelvo", {"/version"}},
        {"tavik", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        UsePanel();
        // At the firmware tavik would install: it reads and skips, so the panel's flash file is
        // never written under the limit.
        Bytes flash = factoryFlash_;
        flash[0xA005] = 0x34;
        Write("panel.flash.bin", flash);
        const fs::path record = Folder() / "record.txt";
        const fs::path log = Folder() / "run.log";
        platform::SetEnv("TCON_AUX_RECORD", record.string());
        platform::SetEnv("ZELVO_LOG", log.string());
        LaunchOptions options = Options();
        options.fileSizeLimit = 1100;  // the header and a few lines
        const Ending ending = LaunchedProgram(c.program, c.arguments, options).Wait();
        platform::UnsetEnv("TCON_AUX_RECORD");
        EXPECT_TRUE(ending.exited && ending.code == 0) << Describe(ending);
        const std::string said = c.program == "zelvo"
                                     ? testsupport::ReadFileText(log)
                                     : testsupport::ReadFileText(Folder() / "err.txt");
        const std::string told = c.program == "zelvo"   ? " [Warning] the AUX record "
                                 : c.program == "tavik" ? "Tavik: the AUX record "
                                                        : "tconctl: the AUX record ";
        EXPECT_NE(said.find(told + record.string() + " was cut short after "), std::string::npos)
            << said;
        if (c.program == "zelvo") {
            // Told before the run's last lines.
            EXPECT_LT(said.find("cut short"), said.find("==[END]")) << said;
        }
        const std::string text = testsupport::ReadFileText(record);
        EXPECT_NE(text.find("\n# cut short: "), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

// A pipe whose reader has gone (`tconctl ... | head -0`) makes every write fail with EPIPE, where
// the default of SIGPIPE would end the program at its first line, during a restore too.
TEST_F(SurroundingsTest, APipeNobodyReadsEndsNoProgram) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"tconctl", {"restore", "--yes", "copy.bin", "--from", "0x4000"}},
        {"tconctl", {"info"}},
        {"auxprobe", {}},
        {"zelvo", {"/f", "code.vec"}},
        {"tavik", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (c.arguments.empty() ? "" : " " + c.arguments.front()));
        // Outside rework mode: tconctl's restore prints a line before its first sector.
        UsePanel({{"rework_mode", false}});
        const Bytes image = CodeImage(0x7000);
        WriteVec("code.vec", image);
        Write("copy.bin", image);
        LaunchOptions options = Options();
        options.outputToClosedPipe = true;
        const Ending ending = LaunchedProgram(c.program, c.arguments, options).Wait();
        // Whether a command whose answer is its output may end with 0 then is not asked here.
        ASSERT_TRUE(ending.exited) << Describe(ending);
        if (c.program != "auxprobe" && c.arguments != std::vector<std::string>{"info"}) {
            EXPECT_EQ(ending.code, 0);
            EXPECT_EQ(StatusReg1(), kProtected);
        }
        if (c.program == "tconctl" && c.arguments.front() == "restore") {
            EXPECT_EQ(Flash(kCodeAt, image.size()), image);
        }
    }
}

}  // namespace

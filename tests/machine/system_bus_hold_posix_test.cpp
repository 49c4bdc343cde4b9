// The programs on a system bus of the test's own, with dbusmock's logind and UPower: on a low
// battery nothing is erased; on mains power the inhibitor lock is taken before the first erase
// and gone once the pass has ended, whatever ended it; without a bus the pass goes on and says so.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "built_program.h"
#include "launched_program_posix.h"
#include "machine/machine_hold.h"
#include "platform/environment.h"
#include "private_system_bus.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using machinetest::Battery;
using machinetest::PrivateSystemBus;

constexpr int kLowPower = 20;      // zelvo's and tconctl's RC_LOW_POWER
constexpr int kTavikLowPower = 8;  // tavik's kExitLowPower
constexpr int kProtected = 0x1C;
constexpr std::uint32_t kCodeAt = 0x4000;
// Upper limit for the polling loops, which stop as soon as their condition is met.
constexpr auto kGiveUp = 120s;

// A code image whose length field covers `size` bytes.
Bytes CodeImage(std::size_t size) {
    // The first two bytes hold size - 8, high byte first: 0x7000 gives 0x6FF8, so 6F F8. The size
    // must lie between 8 and 0x10007 for that value to fit in two bytes.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 0x21);
    }
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    return bytes;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Gives the tests a private bus, a simulated panel in its own folder and the means to run the
// built programs there. A test starts the bus first, then calls UsePanel; one that needs a second
// panel leaves the folder and resets panel_ in between.
class SystemBusHoldTest : public ::testing::Test {
  protected:
    // The working folder is left before the panel object goes. The variables are unset last, so
    // that neither the log path nor the bus address reaches a later test in this process.
    void TearDown() override {
        if (panel_) {
            fs::current_path(previousFolder_);
        }
        panel_.reset();
        bus_.reset();
        platform::UnsetEnv("ZELVO_LOG");
        platform::UnsetEnv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    bool StartBus(const Battery& battery) {
        // The new bus is built before the assignment destroys the old one. A test that starts
        // several therefore resets bus_ first, as the battery loop below does.
        bus_ = std::make_unique<PrivateSystemBus>(battery);
        return bus_->Ready();
    }

    // Protected, in rework mode, with an older firmware that tavik reworks; `keys` over these.
    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        nlohmann::json panel = {{"flash", "panel.flash.bin"},
                                {"rework_mode", true},
                                {"status_reg1", kProtected},
                                {"status_reg2", 0x02}};
        panel.update(keys);
        // The same order holds here: without a reset beforehand, the old panel's destructor would
        // run after the new constructor and clear the variable it had just set.
        panel_ = std::make_unique<testsupport::SimPanelFile>(panel);
        factory_ = Bytes(0x10000, 0x05);
        // These two bytes stand out from the 0x05 fill and are the older firmware that the tavik
        // cases need. They belong to factory_, so the comparisons with the flash include them.
        factory_[0xA004] = 0x01;
        factory_[0xA005] = 0x20;
        std::ofstream(Folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(factory_.data()),
                   static_cast<std::streamsize>(factory_.size()));
        std::ofstream vec(Folder() / "code.vec", std::ios::binary);
        for (const std::uint8_t byte : CodeImage(0x7000)) {
            char line[8];
            std::snprintf(line, sizeof line, "%02X\r\n", byte);
            vec << line;
        }
        // Must be recorded before the change of folder. Calling UsePanel twice without going back
        // would store the first panel's folder here.
        previousFolder_ = fs::current_path();
        fs::current_path(Folder());
        platform::SetEnv("ZELVO_LOG", (Folder() / "run.log").string());
    }

    fs::path Folder() const { return panel_->folder(); }
    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(Folder() / "panel.flash.bin");
        return {text.begin(), text.end()};
    }
    // True as soon as one byte differs from the starting image, whether it was erased or already
    // rewritten.
    bool Erased() const { return Flash() != factory_; }
    // The fallback of -1 equals no register value, so a missing key fails the comparison.
    int StatusReg1() const { return panel_->Keys().value("status_reg1", -1); }
    std::string RunLog() const { return testsupport::ReadFileText(Folder() / "run.log"); }

    testsupport::ProgramOutcome Run(const std::string& program,
                                    const std::vector<std::string>& arguments) {
        return testsupport::RunBuiltProgram(program, arguments, Folder());
    }

    std::unique_ptr<PrivateSystemBus> bus_;
    std::unique_ptr<testsupport::SimPanelFile> panel_;
    Bytes factory_;
    fs::path previousFolder_;
};

TEST_F(SystemBusHoldTest, OnALowBatteryNoProgramErasesAnything) {
    ASSERT_TRUE(StartBus({/*onBattery=*/true, /*percent=*/5, /*state=*/2})) << bus_->Problem();
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int exitCode;
        bool tracesNothing;  // tavik's window start enters rework mode before the rework's check
    };
    const Case cases[] = {
        {"tconctl", {"update", "--yes", "code.vec"}, kLowPower, true},
        {"tconctl", {"restore", "--yes", "--from", "0x4000", "code.bin"}, kLowPower, true},
        {"zelvo", {"/f", "code.vec"}, kLowPower, true},
        {"tavik", {}, kTavikLowPower, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + std::string(" ") + (c.arguments.empty() ? "" : c.arguments[0]));
        // A new panel for each case keeps one program's traces and log from counting against the
        // next.
        UsePanel();
        std::ofstream(Folder() / "code.bin", std::ios::binary) << std::string(0x1000, '\x42');
        const testsupport::ProgramOutcome run = Run(c.program, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errAsWritten;
        EXPECT_EQ(Flash(), factory_);
        EXPECT_EQ(StatusReg1(), kProtected);
        EXPECT_TRUE(panel_->Journals().empty());
        if (c.tracesNothing) {
            EXPECT_TRUE(panel_->TraceLines().empty());
        }
        // zelvo's message is looked for in its log file, the other programs' in their error
        // output.
        const std::string said = std::string(c.program) == "zelvo" ? RunLog() : run.errAsWritten;
        EXPECT_EQ(Count(said, "[Power]"), 1u) << said;
        EXPECT_NE(said.find("on battery at 5 %, below the 10 % a pass needs: plug the notebook in"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(Folder() / "Update.txt"));
        // A refused pass must not even ask for the lock: the power check comes before it.
        EXPECT_EQ(Count(bus_->LogindCalls(), "Inhibit"), 0u);
        fs::current_path(previousFolder_);
        panel_.reset();
    }
}

TEST_F(SystemBusHoldTest, IgnorePowerGoesOnOnALowBattery) {
    ASSERT_TRUE(StartBus({true, 5, 2})) << bus_->Problem();
    UsePanel();
    const auto run = Run("tconctl", {"update", "--yes", "--ignore-power", "code.vec"});
    EXPECT_EQ(run.exitCode, 0) << run.errAsWritten;
    EXPECT_NE(run.errAsWritten.find("going on, as --ignore-power asks"), std::string::npos);
    // Ignoring the power reading does not skip the lock; the pass still takes it once.
    EXPECT_EQ(Count(bus_->LogindCalls(), "Inhibit"), 1u);
}

TEST_F(SystemBusHoldTest, ACharginBatteryOrMainsPowerLetsThePassRun) {
    // Both charges, 5 % and 3 %, are below the 10 % limit, so it is the charging state or the
    // mains supply that lets the pass run.
    for (const Battery battery : {Battery{true, 5, 1}, Battery{false, 3, 1}}) {
        ASSERT_TRUE(StartBus(battery)) << bus_->Problem();
        UsePanel();
        const auto run = Run("tconctl", {"update", "--yes", "code.vec"});
        EXPECT_EQ(run.exitCode, 0) << run.errAsWritten;
        EXPECT_EQ(run.errAsWritten.find("[Power]"), std::string::npos) << run.errAsWritten;
        fs::current_path(previousFolder_);
        panel_.reset();
        bus_.reset();
    }
}

// logind's mock logs each call with its arguments: what to hold off, who, why, and the mode.
TEST_F(SystemBusHoldTest, EveryProgramTakesTheLockAndHoldsNothingOnceItHasEnded) {
    ASSERT_TRUE(StartBus({false, 80, 4})) << bus_->Problem();
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
    };
    for (const Case& c : {Case{"tconctl", {"update", "--yes", "code.vec"}},
                          Case{"zelvo", {"/f", "code.vec"}}, Case{"tavik", {}}}) {
        SCOPED_TRACE(c.program);
        UsePanel();
        // The bus outlives the loop and its log keeps growing, so the count is compared with the
        // one before this run: 0, then 1, then 2.
        const std::size_t before = Count(bus_->LogindCalls(), "Inhibit");
        const auto run = Run(c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errAsWritten;
        // Without this, a program that took the lock but wrote nothing would pass.
        EXPECT_TRUE(Erased());
        const std::string calls = bus_->LogindCalls();
        EXPECT_EQ(Count(calls, "Inhibit"), before + 1) << calls;
        EXPECT_NE(calls.find("Inhibit \"sleep:shutdown:idle:handle-lid-switch\" \"" +
                             std::string(c.program) + "\" \"" + kShutDownReason + "\" \"block\""),
                  std::string::npos)
            << calls;
        EXPECT_FALSE(bus_->LockHeld()) << bus_->Inhibitors();
        EXPECT_EQ(run.errAsWritten.find("[Hold]"), std::string::npos) << run.errAsWritten;
        EXPECT_EQ(RunLog().find("[Hold]"), std::string::npos);
        fs::current_path(previousFolder_);
        panel_.reset();
    }
}

// A slow link makes the pass last long enough to look at the lock while the flash is written.
class HeldDuringThePassTest : public SystemBusHoldTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldDuringThePassTest, TheLockIsHeldFromTheFirstEraseUntilThePassHasEnded) {
    ASSERT_TRUE(StartBus({false, 80, 4})) << bus_->Problem();
    const std::string ending = GetParam();
    nlohmann::json keys = {{"aux_latency_us", 300}};
    UsePanel(keys);
    testsupport::LaunchOptions options;
    options.folder = Folder();
    // Launched without waiting for its end, so that the test can look at the flash and the lock
    // while the update runs.
    testsupport::LaunchedProgram update("tconctl", {"update", "--yes", "code.vec"}, options);
    ASSERT_TRUE(update.Started());
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    // Polls every 2 ms until the flash changes. The time limit also ends the loop, which is why
    // the assertion after it checks again.
    while (!Erased() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(Erased());
    EXPECT_TRUE(bus_->LockHeld()) << bus_->Inhibitors();
    // The text must match the parameter given below; if one of them were reworded alone, the
    // signal would silently not be sent.
    if (ending == "a request to stop") {
        update.Signal(SIGTERM);
    }
    const testsupport::Ending ended = update.Wait();
    EXPECT_TRUE(ended.exited) << testsupport::Describe(ended);
    // Exit code 0 is expected after SIGTERM as well: the request neither kills the program nor
    // makes the pass fail.
    EXPECT_EQ(ended.code, 0) << testsupport::ReadFileText(Folder() / "err.txt");
    EXPECT_FALSE(bus_->LockHeld()) << bus_->Inhibitors();
    EXPECT_EQ(StatusReg1(), kProtected);
}

INSTANTIATE_TEST_SUITE_P(Endings, HeldDuringThePassTest,
                         ::testing::Values("its own end", "a request to stop"));

TEST_F(SystemBusHoldTest, AFailedPassPutsBackAndLetsGoOfTheLock) {
    ASSERT_TRUE(StartBus({false, 80, 4})) << bus_->Problem();
    // Three quarters into a whole update's transactions: the flash is being written.
    UsePanel();
    // This run measures the length of a pass. With 800 transactions, the fault on the next panel
    // would fall at 800 * 3 / 4 = 600, for one transfer.
    ASSERT_EQ(Run("tconctl", {"update", "--yes", "code.vec"}).exitCode, 0);
    const std::size_t transactions = panel_->TraceLines().size();
    fs::current_path(previousFolder_);
    panel_.reset();
    UsePanel({{"fail_aux_at", transactions * 3 / 4}, {"fail_aux_count", 1}});
    const auto run = Run("tconctl", {"update", "--yes", "code.vec"});
    EXPECT_EQ(run.exitCode, 15) << run.errAsWritten;  // not updated, put back as it was
    EXPECT_EQ(Flash(), factory_);
    // One lock for the measuring run and one for the failed run, since both used the same bus.
    EXPECT_EQ(Count(bus_->LogindCalls(), "Inhibit"), 2u);
    EXPECT_FALSE(bus_->LockHeld());
}

// The lock is the descriptor: let go while the program goes on, it is no longer listed.
TEST_F(SystemBusHoldTest, TheHoldsScopeClosesTheLocksDescriptor) {
    ASSERT_TRUE(StartBus({false, 80, 4})) << bus_->Problem();
    // The hold is taken in the test's own process, so its release cannot be put down to a program
    // ending.
    MachineHold hold("machine_hold_tests");
    {
        HeldForPass held(hold);
        EXPECT_EQ(held.Take(), "");
        EXPECT_TRUE(bus_->LockHeld()) << bus_->Inhibitors();
    }
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    // logind learns of the closed descriptor on its own time, so the list is polled rather than
    // read once.
    while (bus_->LockHeld() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(bus_->LockHeld()) << bus_->Inhibitors();
}

TEST_F(SystemBusHoldTest, WithoutASystemBusThePassGoesOnAndSaysSoOnce) {
    // No bus is started here. The programs inherit this address from the environment, and TearDown
    // unsets it.
    platform::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", machinetest::kNoBusAddress);
    UsePanel();
    const auto update = Run("tconctl", {"update", "--yes", "code.vec"});
    EXPECT_EQ(update.exitCode, 0) << update.errAsWritten;
    EXPECT_TRUE(Erased());
    EXPECT_EQ(Count(update.errAsWritten,
                    "tconctl: [Hold] sleep and shut-down not held off: no "
                    "system bus"),
              1u)
        << update.errAsWritten;
    fs::current_path(previousFolder_);
    panel_.reset();
    // The new panel also moves ZELVO_LOG to its own folder, so the count below is of zelvo's run.
    UsePanel();
    EXPECT_EQ(Run("zelvo", {"/f", "code.vec"}).exitCode, 0);
    EXPECT_EQ(Count(RunLog(), " [Hold] : sleep and shut-down not held off: no system bus"), 1u)
        << RunLog();
}

}  // namespace

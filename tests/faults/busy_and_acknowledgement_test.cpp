// A TCON that stays busy after each kind of command, and one that acknowledges rework mode late or
// never: each pass ends with its code or record, after a bounded number of calls. Pauses are not
// waited for.
#include <gtest/gtest.h>

#include "platform/sleep.h"
#include "recording_updater.h"
#include "sim/sample_images.h"
#include "sweep_panel.h"
#include "tavik_driver.h"

namespace {

constexpr int kForever = 1000000;  // busy answers after each command: more than any wait allows

// Busy after one kind of command, on a flash whose protection must be lifted and restored, so
// that every kind of command is made.
nlohmann::json BusyAfter(const char* kind) {
    return {{"busy_reads", {{kind, kForever}}}, {"status_reg1", 0x1C}};
}

class BusyAndAcknowledgement : public ::testing::Test {
  protected:
    void SetUp() override {
        previousSleep = platform::ReplaceSleepForTesting([](std::uint32_t) {});
    }
    void TearDown() override { platform::ReplaceSleepForTesting(previousSleep); }

    faults::TaskRun CodeUpdate() {
        return faults::RunUpdaterTask(CMD_FILE | CMD_FW, vec_code, code);
    }

    platform::SleepFunction previousSleep;
    faults::SweepPanel panel;
    const std::vector<std::uint8_t> code = tcon_sim::MakeCodeImage(0xC000, 0x0134);
};

TEST_F(BusyAndAcknowledgement, UpdateEndsWithATimeoutWhateverCommandTheTconStaysBusyAfter) {
    const std::uint64_t cleanCalls = CodeUpdate().calls;
    struct Case {
        const char* kind;
        ResultCode result;
    };
    // Register accesses are first needed on the way into rework mode, which reports its own code.
    for (const Case c : {Case{"register", RC_REWORK_MODE}, Case{"flash_read", RC_TIMEOUT},
                         Case{"status_read", RC_TIMEOUT}, Case{"program", RC_TIMEOUT},
                         Case{"status_write", RC_TIMEOUT}, Case{"erase", RC_TIMEOUT}}) {
        SCOPED_TRACE(c.kind);
        panel.Reset();
        panel.SetFaults(BusyAfter(c.kind));
        const faults::TaskRun run = CodeUpdate();
        EXPECT_EQ(run.result, c.result) << faults::FirstFailure(run);
        // A wait gives up after at most a few hundred status reads.
        EXPECT_LT(run.calls, cleanCalls + 2000);
    }
}

TEST_F(BusyAndAcknowledgement, ReworkModeAcknowledgedOnTheLastAttemptOrNever) {
    struct Case {
        int acknowledgedAt;  // 0: never
        ResultCode update;
        bool reworkStarts;
    };
    // The updater asks six times, the rework tool five.
    for (const Case c :
         {Case{6, RC_OK, false}, Case{5, RC_OK, true}, Case{0, RC_REWORK_MODE, false}}) {
        SCOPED_TRACE(c.acknowledgedAt);
        panel.Reset();
        panel.SetFaults({{"rework_ack_attempt", c.acknowledgedAt}});
        const faults::TaskRun update = CodeUpdate();
        EXPECT_EQ(update.result, c.update) << faults::FirstFailure(update);

        panel.Reset();
        panel.SetFaults({{"rework_ack_attempt", c.acknowledgedAt}});
        const faults::TavikRun rework = faults::RunTavik();
        EXPECT_EQ(rework.started, c.reworkStarts);
        EXPECT_EQ(rework.result.starts_with("Rework Pass"), c.reworkStarts);
        EXPECT_EQ(rework.result.empty(), !c.reworkStarts);
    }
}

TEST_F(BusyAndAcknowledgement, ReworkRecordsAFailureWhateverCommandTheTconStaysBusyAfter) {
    for (const char* kind : {"flash_read", "status_read", "program", "status_write", "erase"}) {
        SCOPED_TRACE(kind);
        panel.Reset();
        panel.SetFaults(BusyAfter(kind));
        EXPECT_TRUE(faults::RunTavik().result.starts_with("Rework Fail"));
    }
}

}  // namespace

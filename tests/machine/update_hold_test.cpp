// Where the update asks for the machine's hold, seen from the panel's side: the power is read
// before the first AUX transaction of the task, the hold is taken before the first erase, and let
// go only after the task's last transaction (the protection put back), whatever the task ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/result_codes.h"
#include "sim_panel_file.h"
#include "task_host.h"

namespace {

// A sector erase as the trace shows it: the command frame's write, opcode 0x09.
bool IsErase(const std::string& line) {
    return line.rfind("W 040A6 7 09 ", 0) == 0;
}

std::vector<std::uint8_t> TaskImage(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    return bytes;
}

struct TaskRun {
    ResultCode result;
    std::vector<std::pair<std::string, std::size_t>> calls;  // each call, and the trace's length
    std::vector<std::string> trace;
};

TaskRun Update(const PowerReading& power, const nlohmann::json& faults) {
    nlohmann::json keys = {
        {"flash", "panel.flash.bin"}, {"rework_mode", true}, {"status_reg1", 0x1C}};
    keys.update(faults);
    const testsupport::SimPanelFile panel(keys);
    testsupport::TaskHost host(CMD_FILE, vec_code, TaskImage(0x2000));
    host.hold.power = power;
    TaskRun run{};
    host.hold.onCall = [&](const std::string& call) {
        run.calls.emplace_back(call, panel.TraceLines().size());
    };
    run.result = host.RunTask();
    run.trace = panel.TraceLines();
    return run;
}

TEST(UpdateHoldTest, TheHoldSpansEveryEraseAndEveryPutBack) {
    const PowerReading mains{PowerVerdict::kEnough, "on mains power"};
    const TaskRun updated = Update(mains, nlohmann::json::object());
    // One failed transfer three quarters into the pass: the backup is put back, under the hold.
    const TaskRun putBack =
        Update(mains, {{"fail_aux_at", updated.trace.size() * 3 / 4}, {"fail_aux_count", 1}});
    struct Case {
        const char* what;
        const TaskRun& run;
        ResultCode result;
    };
    for (const Case& c : {Case{"a pass that updates", updated, RC_OK},
                          Case{"a pass that fails and puts back", putBack, RC_AUX}}) {
        SCOPED_TRACE(c.what);
        const TaskRun& run = c.run;
        EXPECT_EQ(run.result, c.result);
        ASSERT_EQ(run.calls.size(), 3u);
        EXPECT_EQ(run.calls[0].first, "ReadPower");
        EXPECT_EQ(run.calls[1].first, "Take");
        EXPECT_EQ(run.calls[2].first, "LetGo");
        const auto firstErase = std::find_if(run.trace.begin(), run.trace.end(), IsErase);
        ASSERT_NE(firstErase, run.trace.end());
        EXPECT_EQ(run.calls[0].second, 0u) << "the power is read before the task's first call";
        EXPECT_LE(run.calls[1].second, static_cast<std::size_t>(firstErase - run.trace.begin()));
        EXPECT_EQ(run.calls[2].second, run.trace.size()) << "let go before the task's last call";
    }
}

TEST(UpdateHoldTest, ALowBatteryEndsTheTaskBeforeItsFirstTransaction) {
    const TaskRun run =
        Update({PowerVerdict::kTooLow, "on battery at 5 %"}, nlohmann::json::object());
    EXPECT_EQ(run.result, RC_LOW_POWER);
    EXPECT_TRUE(run.trace.empty());
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls[0].first, "ReadPower");
    EXPECT_EQ(std::count_if(run.calls.begin(), run.calls.end(),
                            [](const auto& call) { return call.first == "Take"; }),
              0);
}

}  // namespace

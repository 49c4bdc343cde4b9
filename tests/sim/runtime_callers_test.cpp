// Several callers of one runtime, as the runtime's header documents them: a caller that joins
// finds the panel as the others left it and gets handles of its own, every close but the last
// answers that another caller still has the runtime open, and a closed caller's handles are
// answered as invalid ones of their kind while the others keep working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/dpcd_map.h"
#include "sim/sim_result.h"
#include "tests/sim/library_fixture.h"
#include "tests/sim/mailbox_driver.h"

namespace tcon_sim::testing {
namespace {

using Json = nlohmann::ordered_json;

struct Handles {
    ctl::ApiHandle api = nullptr;
    ctl::AdapterHandle adapter = nullptr;
    ctl::OutputHandle output = nullptr;
};

class RuntimeCallersTest : public LibraryTest {
  protected:
    Handles Join() {
        Handles handles;
        handles.output = PowerOnFirstOutput(library_, handles.api);
        std::uint32_t count = 1;
        EXPECT_EQ(library_.EnumerateDevices(handles.api, &count, &handles.adapter), ctl::kSuccess);
        return handles;
    }

    ctl::Result Psr(ctl::OutputHandle output, bool* on, bool set = false) {
        ctl::PowerSettings settings{};
        settings.size = sizeof settings;
        settings.feature = ctl::kPowerFeaturePsr;
        settings.enable = *on;
        const ctl::Result result = set ? library_.SetPowerSetting(output, &settings)
                                       : library_.GetPowerSetting(output, &settings);
        *on = settings.enable;
        return result;
    }
};

TEST_F(RuntimeCallersTest, ASecondCallerJoinsThePanelAsTheFirstLeftIt) {
    folder_.WritePanel({{"psr", true}, {"sp_settle_reads", 0}});
    const Handles first = Join();
    bool off = false;
    ASSERT_EQ(Psr(first.output, &off, true), ctl::kSuccess);
    ASSERT_EQ(Write(first.output, 0x00200, {0x5A}), ctl::kSuccess);
    LibraryPort firstPort(library_, first.output);
    MailboxDriver firstTcon(firstPort);
    ASSERT_TRUE(firstTcon.RequestRework());
    firstTcon.WriteRegister(0x1234, 0x56);

    const Handles second = Join();
    EXPECT_NE(second.api, first.api);
    EXPECT_NE(second.adapter, first.adapter);
    EXPECT_NE(second.output, first.output);
    bool psr = true;
    EXPECT_EQ(Psr(second.output, &psr), ctl::kSuccess);
    EXPECT_FALSE(psr);
    EXPECT_EQ(DpcdByte(0x00200), 0x5A);
    LibraryPort secondPort(library_, second.output);
    MailboxDriver secondTcon(secondPort);
    EXPECT_EQ(secondTcon.ItemCommand(kItemWindows[0], kItemQuery, kItemReworkState), kReworkActive);
    EXPECT_EQ(secondTcon.ReadRegister(0x1234), 0x56);
}

// Whichever caller closes first, the other goes on with the panel as both left it; the last
// close alone answers plain success and powers the panel off.
class CloseOrderTest : public RuntimeCallersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseOrderTest, TheOtherCallerKeepsWorkingAndTheLastCloseAloneSucceeds) {
    folder_.WritePanel(Json::object());
    Handles callers[2] = {Join(), Join()};
    const bool firstClosesFirst = GetParam();
    const Handles& closing = callers[firstClosesFirst ? 0 : 1];
    const Handles& staying = callers[firstClosesFirst ? 1 : 0];
    ASSERT_EQ(Write(closing.output, 0x00200, {0x11}), ctl::kSuccess);
    ASSERT_EQ(Write(staying.output, 0x00201, {0x22}), ctl::kSuccess);

    EXPECT_EQ(library_.Close(closing.api), kCtlSuccessStillOpenByAnotherCaller);
    // The closed caller's handles are dead, not null: each gets its kind's invalid result.
    std::uint32_t count = 0;
    EXPECT_EQ(library_.EnumerateDevices(closing.api, &count, nullptr), kCtlErrorInvalidApiHandle);
    EXPECT_EQ(library_.EnumerateDisplayOutputs(closing.adapter, &count, nullptr),
              kCtlErrorNullOsAdapterHandle);
    EXPECT_EQ(Read(closing.output, 0x00200, 1), kCtlErrorNullOsDisplayOutputHandle);
    EXPECT_EQ(library_.Close(closing.api), kCtlErrorInvalidApiHandle);

    EXPECT_EQ(library_.EnumerateDevices(staying.api, &(count = 0), nullptr), ctl::kSuccess);
    EXPECT_EQ(library_.EnumerateDisplayOutputs(staying.adapter, &(count = 0), nullptr),
              ctl::kSuccess);
    EXPECT_EQ(Write(staying.output, 0x00202, {0x33}), ctl::kSuccess);
    auto args = MakeAuxArgs(ctl::kAuxRead, 0x00200, 3);
    ASSERT_EQ(library_.AuxAccess(staying.output, &args), ctl::kSuccess);
    EXPECT_THAT(std::span(args.data, 3), ::testing::ElementsAre(0x11, 0x22, 0x33));

    EXPECT_EQ(library_.Close(staying.api), ctl::kSuccess);
    EXPECT_EQ(library_.CurrentPanel(), nullptr);
    EXPECT_EQ(Read(staying.output, 0x00200, 1), kCtlErrorUninitialized);
    EXPECT_EQ(library_.Close(staying.api), kCtlErrorUninitialized);
}

INSTANTIATE_TEST_SUITE_P(Callers, CloseOrderTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "FirstClosesFirst" : "SecondClosesFirst";
});

TEST_F(RuntimeCallersTest, AfterTheLastCloseTheNextInitIsAPowerOn) {
    folder_.WritePanel(Json::object());
    const Handles first = Join();
    ASSERT_EQ(Write(first.output, 0x00200, {0x5A}), ctl::kSuccess);
    ASSERT_EQ(library_.Close(first.api), ctl::kSuccess);
    Join();
    EXPECT_EQ(DpcdByte(0x00200), 0x00);
}

TEST_F(RuntimeCallersTest, AFailedJoinLeavesTheOpenCallerAlone) {
    folder_.WritePanel(Json::object());
    const Handles first = Join();
    ctl::InitRecord bad{};
    bad.size = 20;
    ctl::ApiHandle api = nullptr;
    EXPECT_EQ(library_.Init(&bad, &api), kCtlErrorInvalidSize);
    EXPECT_EQ(Write(first.output, 0x00200, {0x5A}), ctl::kSuccess);
    EXPECT_EQ(library_.Close(first.api), ctl::kSuccess);
}

}  // namespace
}  // namespace tcon_sim::testing

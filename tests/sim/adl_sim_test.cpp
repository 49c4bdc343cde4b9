// The simulated display library checks what a caller hands it as AMD's library does, lists
// displays as AMD's library lists them, and reaches the panel alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sim/adl_sim.h"
#include "tests/sim/panel_folder.h"

namespace tcon_sim::testing {
namespace {

// Create takes a plain function with this calling convention, not a lambda with captures. Memory
// for the display lists comes from here, so std::free is the matching release.
void* PLATFORM_STDCALL Allocate(int bytes) {
    return std::malloc(static_cast<std::size_t>(bytes));
}

class AdlSimTest : public ::testing::Test {
  protected:
    // The panel file has to be written before Create, which is what looks at it. The outer adapter
    // list stays empty, so the displays a test sees are those in its own "amd" object. A failed
    // assertion here returns from this helper only and does not end the calling test.
    void PowerOn(const nlohmann::ordered_json& amd) {
        folder_.WritePanel({{"adapters", nlohmann::json::array()}, {"amd", amd}, {"trace", "t"}});
        ASSERT_EQ(library_.Create(&Allocate, 1, &context_), adl::kOk);
    }

    // Value initialization leaves status at 0, so a test can tell a call that was refused before
    // it reached the display: its status is still 0.
    adl::NativeAuxRecord Record(int command, int address, int bytes) const {
        adl::NativeAuxRecord record{};
        record.size = adl::kNativeAuxRecordSize;
        record.command = command;
        record.address = address;
        record.bytes = bytes;
        return record;
    }

    PanelFolder folder_;
    // The folder is declared first because this callback uses it. The file is asked for when the
    // library needs it, so a test can still write it after the fixture is built.
    AdlSim library_{[this] { return std::optional(folder_.PanelFile()); }};
    adl::Context context_ = nullptr;
};

TEST_F(AdlSimTest, ANotebookWithoutAmdGraphicsHasNothingToStart) {
    folder_.WritePanel({{"flash_size", 65536}});
    adl::Context context = nullptr;
    EXPECT_EQ(library_.Create(&Allocate, 1, &context), adl::kError);
    EXPECT_EQ(context, nullptr);
    // The panel file is the same as above, yet the code differs: a missing allocator is reported
    // ahead of missing graphics.
    EXPECT_EQ(library_.Create(nullptr, 1, &context), adl::kInvalidCallback);
}

TEST_F(AdlSimTest, EveryIndexOfAGpuListsItsDisplaysUnderTheFirst) {
    // Two GPUs with two indexes each give indexes 0 to 3: 0 and 1 belong to the first GPU, 2 and 3
    // to the second. Index 3 therefore lists its display under logical adapter 2.
    PowerOn({{"adapters", nlohmann::json::parse(R"([["external-dp"], ["unmapped-panel"]])")},
             {"indexes_per_adapter", 2}});
    int count = 0;
    ASSERT_EQ(library_.AdapterCount(context_, &count), adl::kOk);
    ASSERT_EQ(count, 4);
    std::vector<adl::AdapterDescription> info(4);
    // The size is in bytes and must cover every index: room for three records when there are four
    // is refused, not filled in part.
    EXPECT_EQ(library_.AdapterInfo(context_, info.data(), 3 * sizeof(adl::AdapterDescription)),
              adl::kInvalidParameterSize);
    ASSERT_EQ(library_.AdapterInfo(context_, info.data(), 4 * sizeof(adl::AdapterDescription)),
              adl::kOk);
    EXPECT_EQ(info[3].index, 3);
    // A literal instead of sizeof, so a change to the record's layout fails here.
    EXPECT_EQ(info[3].size, 1572);

    struct Seen {
        int adapter, logicalAdapter, connector, value;
    };
    // The unmapped panel is still listed, told apart from the external display by its infoValue of
    // 1 against 3.
    const Seen expected[] = {{0, 0, adl::kConnectorDisplayPort, 3},
                             {1, 0, adl::kConnectorDisplayPort, 3},
                             {2, 2, adl::kConnectorEdp, 1},
                             {3, 2, adl::kConnectorEdp, 1}};
    for (const Seen& e : expected) {
        int shown = 0;
        adl::DisplayDescription* list = nullptr;
        ASSERT_EQ(library_.DisplayInfo(context_, e.adapter, &shown, &list, 0), adl::kOk);
        ASSERT_EQ(shown, 1);
        EXPECT_EQ(list[0].logicalAdapterIndex, e.logicalAdapter);
        EXPECT_EQ(list[0].connector, e.connector);
        EXPECT_EQ(list[0].infoValue, e.value);
        std::free(list);  // allocated through the caller's function
    }
    // Indexes count from 0, so 4 is the first one past the end.
    int shown = 0;
    adl::DisplayDescription* list = nullptr;
    EXPECT_EQ(library_.DisplayInfo(context_, 4, &shown, &list, 0), adl::kInvalidAdapterIndex);
}

TEST_F(AdlSimTest, AuxRecordsAreCheckedAsTheLibraryChecksThem) {
    // The monitor is display 0 and the panel display 1 of one GPU. With low_power off, reads reach
    // the panel without the firmware update mode being set first.
    PowerOn({{"adapters", nlohmann::json::parse(R"([["external-dp", "panel"]])")},
             {"low_power", false}});
    struct Case {
        const char* name;
        int adapter, display, size, command, bytes;
        int result, status;
    };
    // The result says whether the library accepted the call, the status how the transfer went. The
    // monitor's read is accepted and then times out, so it is kOk with a timeout status. A native
    // AUX transfer carries 1 to 16 bytes, hence the cases at 17 and 0.
    const Case cases[] = {
        {"the panel", 0, 1, 36, adl::kAuxReadSink, 1, adl::kOk, adl::kAuxStatusSuccessful},
        {"the monitor", 0, 0, 36, adl::kAuxReadSink, 1, adl::kOk, adl::kAuxStatusTimeout},
        {"a record of the wrong size", 0, 1, 40, adl::kAuxReadSink, 1, adl::kInvalidParameterSize,
         0},
        {"the first downstream device", 0, 1, 36, adl::kAuxReadFirstDevice, 1,
         adl::kInvalidParameter, 0},
        {"17 bytes", 0, 1, 36, adl::kAuxReadSink, 17, adl::kInvalidParameter, 0},
        {"no bytes", 0, 1, 36, adl::kAuxReadSink, 0, adl::kInvalidParameter, 0},
        {"another index of the panel's GPU", 1, 1, 36, adl::kAuxReadSink, 1,
         adl::kInvalidDisplayIndex, 0},
        {"an index past the last", 3, 1, 36, adl::kAuxReadSink, 1, adl::kInvalidAdapterIndex, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adl::NativeAuxRecord record = Record(c.command, 0, c.bytes);
        record.size = c.size;
        EXPECT_EQ(library_.NativeAux(context_, c.adapter, c.display, &record), c.result);
        EXPECT_EQ(record.status, c.status);
    }
    // Only calls the library carried out reach the trace; the one to the monitor names where.
    EXPECT_EQ(folder_.ReadLines("t"),
              (std::vector<std::string>{"R 00000 1 14 ok", "R 00000 1 fail adapter 0 output 0"}));
}

TEST_F(AdlSimTest, TheFirmwareUpdateModeIsTheOnlyWayPastTheLowPowerFeatures) {
    PowerOn({{"adapters", nlohmann::json::parse(R"([["panel", "second-edp"]])")}});
    // Without a low_power key the features are on, so the library accepts this read but the panel
    // defers it.
    adl::NativeAuxRecord record = Record(adl::kAuxReadSink, 0, 1);
    ASSERT_EQ(library_.NativeAux(context_, 0, 0, &record), adl::kOk);
    EXPECT_EQ(record.status, adl::kAuxStatusTimeoutDefer);

    adl::FirmwareUpdateRecord mode{1};
    // The same request is refused for display 1 and accepted for display 0, so the mode depends on
    // the display it is asked for.
    EXPECT_EQ(library_.SetFirmwareUpdateMode(context_, 0, 1, &mode), adl::kNotSupported);
    ASSERT_EQ(library_.SetFirmwareUpdateMode(context_, 0, 0, &mode), adl::kOk);
    adl::FirmwareUpdateRecord status{0};
    ASSERT_EQ(library_.GetFirmwareUpdateStatus(context_, 0, 0, &status), adl::kOk);
    EXPECT_EQ(status.first, 1);
    // A new record, so the deferred status of the first read cannot carry over into this check.
    record = Record(adl::kAuxReadSink, 0, 1);
    ASSERT_EQ(library_.NativeAux(context_, 0, 0, &record), adl::kOk);
    EXPECT_EQ(record.status, adl::kAuxStatusSuccessful);

    // Writing 0 through the same call ends the mode, and Paused must then report false.
    mode.first = 0;
    ASSERT_EQ(library_.SetFirmwareUpdateMode(context_, 0, 0, &mode), adl::kOk);
    EXPECT_FALSE(library_.Paused());
    // A second eDP display is never the panel: nothing of ours answers there.
    record = Record(adl::kAuxReadSink, 0, 1);
    ASSERT_EQ(library_.NativeAux(context_, 0, 1, &record), adl::kOk);
    EXPECT_EQ(record.status, adl::kAuxStatusNack);
}

}  // namespace
}  // namespace tcon_sim::testing

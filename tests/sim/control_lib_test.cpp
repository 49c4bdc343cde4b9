// The entry points as the AUX layer meets them: argument checks, enumeration, handles, the
// failures a panel file can inject, the trace, and power-on from the panel file or without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "sim/dpcd_map.h"
#include "sim/sample_images.h"
#include "sim/sim_result.h"
#include "tests/sim/library_fixture.h"
#include "tests/sim/mailbox_driver.h"

namespace tcon_sim::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using Json = nlohmann::ordered_json;

// A valid panel file is in place first, so a refusal can only come from the arguments. The refused
// calls must also leave the runtime closed, which the enumeration after them checks.
TEST_F(LibraryTest, InitRefusesBadArguments) {
    folder_.WritePanel(Json::object());
    // 20 is the record without its application id, which the runtime does not take.
    for (const std::uint32_t size : {0u, 19u, 20u, 21u, 35u, 37u}) {
        // A fresh record for each size, so nothing an earlier call may have left in it can affect
        // the next one.
        ctl::InitRecord args{};
        args.size = size;
        EXPECT_EQ(library_.Init(&args, &api_), kCtlErrorInvalidSize) << size;
    }
    ctl::InitRecord args{};
    args.size = sizeof args;
    EXPECT_EQ(library_.Init(nullptr, &api_), kCtlErrorInvalidNullPointer);
    EXPECT_EQ(library_.Init(&args, nullptr), kCtlErrorInvalidNullPointer);
    std::uint32_t count = 0;
    // None of the refused Init calls may have opened the runtime. The result here is the
    // uninitialized one, so that check comes before any look at the handle.
    EXPECT_EQ(library_.EnumerateDevices(api_, &count, nullptr), kCtlErrorUninitialized);

    // The record that was refused for the null handle now goes through unchanged. Its appVersion
    // is still zero, unlike in the fixture's Init, and supportedVersion is filled in on return.
    EXPECT_EQ(library_.Init(&args, &api_), ctl::kSuccess);
    EXPECT_EQ(args.supportedVersion, ctl::kAppVersion);
    EXPECT_EQ(library_.EnumerateDevices(api_, nullptr, nullptr), kCtlErrorInvalidNullPointer);
    // A null list is accepted only together with a count of zero, which makes it a counting call.
    // A count of 1 promises room for one handle, so null is then an error.
    count = 1;
    EXPECT_EQ(library_.EnumerateDevices(api_, &count, nullptr), kCtlErrorInvalidNullPointer);
}

// Each row breaks one field of a write that is otherwise valid, so the expected result belongs to
// that field alone. The two byte checks at the end show that no refused write reached the panel,
// not even in part.
TEST_F(LibraryTest, AuxRefusesBadArgumentsWithoutEffect) {
    folder_.WritePanel(Json::object());
    const auto output = PowerOn();
    // Each with the runtime's own result for it.
    const std::tuple<const char*, std::function<void(ctl::AuxRecord&)>, ctl::Result> breakages[] = {
        {"size", [](auto& a) { a.size = 175; }, kCtlErrorInvalidSize},
        {"no flags", [](auto& a) { a.flags = 0; }, kCtlErrorInvalidAuxAccessFlag},
        {"native and I2C", [](auto& a) { a.flags = 3; }, kCtlErrorInvalidAuxAccessFlag},
        {"unknown flags", [](auto& a) { a.flags = 8; }, kCtlErrorInvalidAuxAccessFlag},
        {"no operation", [](auto& a) { a.operation = 0; }, kCtlErrorInvalidOperationType},
        {"unknown operation", [](auto& a) { a.operation = 3; }, kCtlErrorInvalidOperationType},
        {"too long", [](auto& a) { a.dataSize = 17; }, kCtlErrorInvalidSize},
        {"no bytes", [](auto& a) { a.dataSize = 0; }, kCtlErrorInvalidSize},
        {"past DPCD", [](auto& a) { a.address = 0x100000; }, kCtlErrorInvalidArgument},
        {"runs past DPCD", [](auto& a) { a.address = 0xFFFFF; }, kCtlErrorInvalidArgument},
    };
    for (const auto& [name, breakage, result] : breakages) {
        // Two bytes matter for the last row: at 0xFFFFF the first byte is still inside DPCD and
        // the second would fall on 0x100000. A one-byte write there would be in range.
        auto args = MakeAuxArgs(ctl::kAuxWrite, 0x00100, 2);
        args.data[0] = args.data[1] = 0x5A;
        breakage(args);
        EXPECT_EQ(library_.AuxAccess(output, &args), result) << name;
    }
    EXPECT_EQ(library_.AuxAccess(output, nullptr), kCtlErrorInvalidNullPointer);
    EXPECT_EQ(DpcdByte(0x00100), 0x00);
    // The one valid address of the write that ran past the end. It would hold 0x5A if the library
    // wrote what fits before it refused the rest.
    EXPECT_EQ(DpcdByte(0xFFFFF), 0x00);
}

// The rows of `reads` do double duty: their number is the expected adapter count and their lengths
// are the expected output counts. The test compares each entry with the result of a one-byte write
// to that output.
struct EnumerationCase {
    std::string name;
    Json adapters;
    // Per adapter, what an AUX read of each output returns.
    std::vector<std::vector<ctl::Result>> reads;
};

class EnumerationTest : public LibraryTest,
                        public ::testing::WithParamInterface<EnumerationCase> {};

// Walks the count-then-list protocol for adapters and outputs, then sends the same write to every
// output. The results, the panel's memory and the trace must agree on which output is the panel.
TEST_P(EnumerationTest, AdaptersAndOutputsAsConfiguredAndOnlyThePanelAnswers) {
    folder_.WritePanel({{"adapters", GetParam().adapters}, {"trace", "calls.log"}});
    const auto& expected = GetParam().reads;
    ASSERT_EQ(Init(), ctl::kSuccess);
    std::uint32_t count = 0;
    // A stale list on the counting call must be left alone.
    ctl::AdapterHandle stale = nullptr;
    // The zero in count decides that this is a counting call, even though a list pointer is passed
    // along.
    ASSERT_EQ(library_.EnumerateDevices(api_, &count, &stale), ctl::kSuccess);
    ASSERT_EQ(count, expected.size());
    EXPECT_EQ(stale, nullptr);

    // Two spare entries: in the Several case count goes in as 4 and must come back as 2, the
    // number of handles really filled in.
    std::vector<ctl::AdapterHandle> adapters(count + 2);
    count += 2;  // more room than there are adapters
    ASSERT_EQ(library_.EnumerateDevices(api_, &count, adapters.data()), ctl::kSuccess);
    ASSERT_EQ(count, expected.size());
    std::vector<std::string> elsewhere;
    for (std::size_t a = 0; a < count; ++a) {
        std::uint32_t outputCount = 0;
        ASSERT_EQ(library_.EnumerateDisplayOutputs(adapters[a], &outputCount, nullptr),
                  ctl::kSuccess);
        ASSERT_EQ(outputCount, expected[a].size());
        // A second call with a count of zero would only count again, and there is no output to
        // write to.
        if (outputCount == 0) {
            continue;
        }
        std::vector<ctl::OutputHandle> outputs(outputCount);
        ASSERT_EQ(library_.EnumerateDisplayOutputs(adapters[a], &outputCount, outputs.data()),
                  ctl::kSuccess);
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            EXPECT_EQ(Write(outputs[o], 0x00200, {0x5A}), expected[a][o])
                << "adapter " << a << " output " << o;
            // Lines are gathered in call order, adapter by adapter, because the comparison with
            // the trace is ordered. The Several case gives four, from adapter 0 output 1 to
            // adapter 1 output 2.
            if (expected[a][o] != ctl::kSuccess) {
                elsewhere.push_back("W 00200 1 5A fail adapter " + std::to_string(a) + " output " +
                                    std::to_string(o));
            }
        }
    }
    // Only a write to the panel reached it, and every other one is traced with where it went.
    const bool panelListed = std::any_of(expected.begin(), expected.end(), [](const auto& row) {
        // A success in the table stands for the panel. In the SecondHasThem case no row has one,
        // so the byte must still be 0x00 after both writes.
        return std::find(row.begin(), row.end(), ctl::kSuccess) != row.end();
    });
    EXPECT_EQ(DpcdByte(0x00200), panelListed ? 0x5A : 0x00);
    auto lines = folder_.ReadLines("calls.log");
    // Takes out the panel's own line, which carries no place. What is left must be exactly the
    // failed writes.
    std::erase(lines, "W 00200 1 5A ok");
    EXPECT_EQ(lines, elsewhere);
}

constexpr ctl::Result kOk = ctl::kSuccess;
constexpr ctl::Result kDetached = kCtlErrorDisplayNotAttached;

// A number in `adapters` gives that many outputs, and only the first output of the first adapter
// is the panel, so {0, 2} has no panel at all. A list of names sets each output's kind instead,
// and each kind has its own result for AUX. The Notebook case shows that the panel need not be the
// first output.
INSTANTIATE_TEST_SUITE_P(
    Adapters, EnumerationTest,
    ::testing::Values(
        EnumerationCase{"None", Json::array(), {}}, EnumerationCase{"NoOutputs", {0}, {{}}},
        EnumerationCase{"Default", {1}, {{kOk}}},
        EnumerationCase{"Several", {2, 3}, {{kOk, kDetached}, {kDetached, kDetached, kDetached}}},
        EnumerationCase{"SecondHasThem", {0, 2}, {{}, {kDetached, kDetached}}},
        EnumerationCase{"Notebook",
                        {{"external-dp", "panel", "detached-dp"}, {"hdmi", "panel-inactive"}},
                        {{kCtlErrorAuxTimeout, kOk, kDetached},
                         {kCtlErrorUnsupportedFeature, kCtlErrorDisplayNotActive}}}),
    [](const auto& info) { return info.param.name; });

// Offers room for two of the three outputs. The call must succeed, leave count at 2 and not touch
// the third entry.
TEST_F(LibraryTest, EnumerationFillsNoMoreThanItIsGivenRoomFor) {
    folder_.WritePanel({{"adapters", {3}}});
    ASSERT_EQ(Init(), ctl::kSuccess);
    std::uint32_t count = 1;
    ctl::AdapterHandle adapter = nullptr;
    ASSERT_EQ(library_.EnumerateDevices(api_, &count, &adapter), ctl::kSuccess);
    int sentinel = 0;
    // The address of a local variable cannot be a handle of the library, so an entry that still
    // holds it was not written.
    const auto untouched = reinterpret_cast<ctl::OutputHandle>(&sentinel);
    std::vector<ctl::OutputHandle> outputs(3, untouched);
    count = 2;
    ASSERT_EQ(library_.EnumerateDisplayOutputs(adapter, &count, outputs.data()), ctl::kSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_NE(outputs[0], untouched);
    EXPECT_NE(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], untouched);
}

// Covers foreign and null handles while the runtime is open, then handles that were good until the
// runtime closed. The two halves expect different results, so the order of the steps matters.
TEST_F(LibraryTest, OnlyHandlesOfTheCurrentPowerOnAreTaken) {
    folder_.WritePanel(Json::object());
    const auto output = PowerOn();
    // A pointer that is not one of ours gets the invalid-handle result of its kind; only null
    // gets the null-handle result.
    int foreign = 0;
    const auto foreignAdapter = reinterpret_cast<ctl::AdapterHandle>(&foreign);
    const auto foreignOutput = reinterpret_cast<ctl::OutputHandle>(&foreign);
    std::uint32_t count = 0;
    EXPECT_EQ(library_.EnumerateDisplayOutputs(foreignAdapter, &count, nullptr),
              kCtlErrorNullOsAdapterHandle);
    EXPECT_EQ(library_.EnumerateDisplayOutputs(nullptr, &count, nullptr),
              kCtlErrorInvalidNullHandle);
    // Address 0 and size 1 are valid for a read, which leaves the handle as the only thing to
    // refuse.
    EXPECT_EQ(Read(foreignOutput, 0, 1), kCtlErrorNullOsDisplayOutputHandle);
    EXPECT_EQ(Read(nullptr, 0, 1), kCtlErrorInvalidNullHandle);
    EXPECT_EQ(library_.Close(reinterpret_cast<ctl::ApiHandle>(&foreign)),
              kCtlErrorInvalidApiHandle);
    EXPECT_EQ(library_.Close(nullptr), kCtlErrorInvalidNullHandle);

    const ctl::ApiHandle closed = api_;
    ASSERT_EQ(library_.Close(api_), ctl::kSuccess);
    // After Close the uninitialized result wins over the handle checks: the output and API handles
    // that worked a moment ago are not reported as invalid handles.
    EXPECT_EQ(Read(output, 0, 1), kCtlErrorUninitialized);
    EXPECT_EQ(library_.EnumerateDevices(closed, &count, nullptr), kCtlErrorUninitialized);
    EXPECT_EQ(library_.Close(closed), kCtlErrorUninitialized);
}

class FailInitTest : public LibraryTest, public ::testing::WithParamInterface<std::string> {};

// Runs the calls in the order a power-on needs them. With "devices_list", for example, init and
// devices must succeed and the third call must fail. The test stops there, since the later steps
// would need the handle that call did not deliver.
TEST_P(FailInitTest, OnlyTheNamedCallFails) {
    folder_.WritePanel({{"fail_init", GetParam()}});
    std::uint32_t count = 0;
    ctl::AdapterHandle adapter = nullptr;
    ctl::OutputHandle output = nullptr;
    // The assignment inside each argument picks the kind of call: a count of 0 asks for the
    // number, a count of 1 asks for a list of one. The captures are by reference, so the outputs
    // steps see the adapter that devices_list stored.
    const std::pair<std::string, std::function<ctl::Result()>> steps[] = {
        {"init", [&] { return Init(); }},
        {"devices", [&] { return library_.EnumerateDevices(api_, &(count = 0), nullptr); }},
        {"devices_list", [&] { return library_.EnumerateDevices(api_, &(count = 1), &adapter); }},
        {"outputs",
         [&] { return library_.EnumerateDisplayOutputs(adapter, &(count = 0), nullptr); }},
        {"outputs_list",
         [&] { return library_.EnumerateDisplayOutputs(adapter, &(count = 1), &output); }},
    };
    for (const auto& [name, step] : steps) {
        if (name == GetParam()) {
            // Which error comes back is left open; the test only requires that the call does not
            // succeed.
            EXPECT_NE(step(), ctl::kSuccess);
            return;
        }
        ASSERT_EQ(step(), ctl::kSuccess) << name;
    }
    // Reached only when the parameter matches none of the steps, so a misspelt name cannot pass as
    // a test that found nothing wrong.
    FAIL() << "no step named " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Calls, FailInitTest,
                         ::testing::Values("init", "devices", "devices_list", "outputs",
                                           "outputs_list"),
                         [](const auto& info) { return info.param; });

struct FailAuxCase {
    // Number of the first call to fail, counted from 1. With 0 no call fails, whatever `count`
    // says.
    std::uint32_t at;
    // How many calls in a row fail: at 2 with count 2 hits calls 2 and 3. With 0 the failures have
    // no end, so at 3 every call from the third on fails.
    std::uint32_t count;
    std::vector<bool> fails;  // for calls 1, 2, ...
};

class FailAuxTest : public LibraryTest, public ::testing::WithParamInterface<FailAuxCase> {};

TEST_P(FailAuxTest, InjectedFailuresHitTheConfiguredCallsAndChangeNothing) {
    folder_.WritePanel({{"fail_aux_at", GetParam().at}, {"fail_aux_count", GetParam().count}});
    for (int powerOn = 0; powerOn < 2; ++powerOn) {  // the count starts over at each power-on
        const auto output = PowerOn();
        for (std::uint32_t call = 0; call < GetParam().fails.size(); ++call) {
            // Every call has its own address and its own nonzero value, call 3 writing 3 to 0x202.
            // A zero there therefore means that this very call had no effect.
            const auto value = static_cast<std::uint8_t>(call + 1);
            const bool fails = GetParam().fails[call];
            EXPECT_EQ(Write(output, 0x200 + call, {value}) != ctl::kSuccess, fails)
                << "call " << call + 1;
            EXPECT_EQ(DpcdByte(0x200 + call), fails ? 0 : value) << "call " << call + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, FailAuxTest,
                         ::testing::Values(FailAuxCase{0, 3, {false, false, false}},
                                           FailAuxCase{1, 1, {true, false, false}},
                                           FailAuxCase{2, 2, {false, true, true, false}},
                                           FailAuxCase{3, 0, {false, false, true, true, true}}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite, hence names such as At2Count2.
                             return "At" + std::to_string(info.param.at) + "Count" +
                                    std::to_string(info.param.count);
                         });

// Mixes good, refused and injected calls and expects one trace line for each, in call order. The
// file is read only after the second power-on, so it also shows that the trace is appended to and
// not started afresh.
TEST_F(LibraryTest, TraceHasOneLinePerCallAndGrowsAcrossPowerOns) {
    folder_.WritePanel({{"trace", "calls.log"}, {"fail_aux_at", 4}, {"fail_aux_count", 1}});
    auto output = PowerOn();
    // Seven bytes from 0x040A6 end at 0x040AC, just before the status byte that the next call
    // reads at 0x040AD.
    EXPECT_EQ(Write(output, kCommandWindow, {0x0E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x81}),
              ctl::kSuccess);
    EXPECT_EQ(Read(output, kMailboxStatus, 1), ctl::kSuccess);
    EXPECT_EQ(Read(output, kDpcdRevisionAddress, 0), kCtlErrorInvalidSize);
    // This is call 4, the one set to fail: the zero-length read before it was refused for its size
    // but still counted as call 3. The same read succeeds right after, since fail_aux_count is 1.
    EXPECT_EQ(Read(output, kDpcdRevisionAddress, 2), kCtlErrorAuxTimeout);
    EXPECT_EQ(Read(output, kDpcdRevisionAddress, 2), ctl::kSuccess);
    EXPECT_EQ(Write(output, 0xABCDE, {0x01, 0xFE}), ctl::kSuccess);
    auto invalid = MakeAuxArgs(ctl::kAuxRead, 0x100, 1);
    // A call refused for its flags is traced as well, as "R 00100 1 fail".
    invalid.flags = 0;
    EXPECT_NE(library_.AuxAccess(output, &invalid), ctl::kSuccess);

    output = PowerOn();
    EXPECT_EQ(Read(output, kDpcdRevisionAddress, 1), ctl::kSuccess);
    // A line holds the direction, the address, the length, the bytes in hex and the outcome.
    // Failed reads show no bytes. The last line is from the second power-on.
    EXPECT_THAT(folder_.ReadLines("calls.log"),
                ElementsAre("W 040A6 7 0E 00 02 00 00 00 81 ok", "R 040AD 1 00 ok",
                            "R 00000 0 fail", "R 00000 2 fail", "R 00000 2 14 00 ok",
                            "W ABCDE 2 01 FE ok", "R 00100 1 fail", "R 00000 1 14 ok"));
}

// Asks for 8 bytes with a limit of 3. The read succeeds with fewer bytes, so a caller has to look
// at dataSize afterwards and not assume it got what it asked for.
TEST_F(LibraryTest, ReadsReturnNoMoreThanTheReadLimit) {
    folder_.WritePanel({{"aux_read_limit", 3}, {"trace", "calls.log"}});
    const auto output = PowerOn();
    auto args = MakeAuxArgs(ctl::kAuxRead, kDpcdRevisionAddress, 8);
    // 0xEE marks bytes the library did not write. Byte 3 must keep it, while bytes 0 to 2 receive
    // the panel's data.
    std::fill(std::begin(args.data), std::end(args.data), 0xEE);
    ASSERT_EQ(library_.AuxAccess(output, &args), ctl::kSuccess);
    EXPECT_EQ(args.dataSize, 3u);
    EXPECT_THAT(std::span(args.data, 4), ElementsAre(0x14, 0x00, 0x00, 0xEE));
    // Five bytes pass in one write although the limit is 3, since the limit applies to reads only.
    EXPECT_EQ(Write(output, 0x00010, {1, 2, 3, 4, 5}), ctl::kSuccess);
    // The trace gives the length that was returned, 3, and not the 8 that were asked for.
    EXPECT_THAT(folder_.ReadLines("calls.log"),
                ElementsAre("R 00000 3 14 00 00 ok", "W 00010 5 01 02 03 04 05 ok"));
}

// A way to spoil the folder before Init. `make` writes whatever files the case needs, and for the
// Missing case it writes none.
struct BadPanel {
    std::string name;
    std::function<void(const PanelFolder&)> make;
};

class BadPanelTest : public LibraryTest, public ::testing::WithParamInterface<BadPanel> {};

TEST_P(BadPanelTest, InitFailsWithOneLineOnStderr) {
    GetParam().make(folder_);
    ::testing::internal::CaptureStderr();
    // Runs between the start and the end of the capture, so `printed` holds just what this call
    // sent to stderr.
    const ctl::Result result = Init();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(result, ctl::kSuccess);
    EXPECT_EQ(api_, nullptr);
    EXPECT_THAT(printed, StartsWith("tcon-sim: "));
    // One newline in all, and it is the last character: the message is a single, finished line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(printed.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPanelTest,
    ::testing::Values(
        BadPanel{"Missing", [](const PanelFolder&) {}},
        BadPanel{"NotJson", [](const PanelFolder& f) { f.WriteText("panel.json", "{\n\"a\": }"); }},
        BadPanel{"BadKey",
                 [](const PanelFolder& f) {
                     // 300 does not fit in the eight bits a status register has in the mailbox
                     // driver.
                     f.WritePanel({{"status_reg1", 300}});
                 }},
        BadPanel{"FlashTooShort",
                 [](const PanelFolder& f) {
                     f.WritePanel(Json::object());
                     // One byte short of the 65536 that apply when the panel file names no
                     // flash_size. An image that exists must match in size; it is not padded.
                     f.WriteBytes("panel.flash.bin", std::vector<std::uint8_t>(65535, 0xFF));
                 }},
        BadPanel{"FlashOfOtherSize",
                 [](const PanelFolder& f) {
                     f.WritePanel({{"flash", "x.bin"}, {"flash_size", 8192}});
                     // The image has half the size the panel file states, so an explicit
                     // flash_size is checked against the file too.
                     f.WriteBytes("x.bin", std::vector<std::uint8_t>(4096, 0xFF));
                 }},
        BadPanel{"TraceNowhere",
                 [](const PanelFolder& f) {
                     // The directories in this path do not exist. A trace that cannot be opened
                     // stops Init instead of being dropped silently.
                     f.WritePanel({{"trace", "no/such/dir/t.log"}});
                 }}),
    [](const auto& info) { return info.param.name; });

// Init alone must create the image, before any flash command is sent. One case sets the size and
// keeps the default name, the other sets the name and keeps the default size.
TEST_F(LibraryTest, MissingFlashImageIsCreatedErasedBesideThePanelFile) {
    const std::pair<Json, std::string> cases[] = {
        {{{"flash_size", 8192}}, "panel.flash.bin"},
        {{{"flash", "chip.bin"}}, "chip.bin"},
    };
    for (const auto& [document, image] : cases) {
        folder_.WritePanel(document);
        ASSERT_EQ(Init(), ctl::kSuccess) << image;
        const auto bytes = folder_.ReadBytes(image);
        // Without a flash_size key the expected size falls back to 65536.
        EXPECT_EQ(bytes.size(), document.value("flash_size", 65536u)) << image;
        EXPECT_THAT(bytes, Each(0xFF)) << image;
    }
}

// Changes three things in the first power-on: rework mode, a plain register and the SP status.
// After the second power-on each is read again and must be back at its starting value.
TEST_F(LibraryTest, PowerOnForgetsVolatileState) {
    folder_.WritePanel({{"sp_settle_reads", 0}});
    {
        // The port keeps the output handle of this power-on, so it lives in a scope that ends
        // before the next one.
        LibraryPort port(library_, PowerOn());
        MailboxDriver tcon(port);
        ASSERT_TRUE(tcon.RequestRework());
        tcon.WriteRegister(0x1234, 0x56);
        tcon.WriteRegister(kSpControlRegister, 0x10);
        // With sp_settle_reads at 0 the first read after the control write already shows settled.
        // This must hold here, or the busy status expected later would prove nothing.
        ASSERT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusSettled);
    }
    LibraryPort port(library_, PowerOn());
    MailboxDriver tcon(port);
    EXPECT_EQ(tcon.ItemCommand(kItemWindows[0], kItemQuery, kItemReworkState), 0x00);
    EXPECT_EQ(tcon.ReadRegister(0x1234), 0x00);
    EXPECT_EQ(tcon.ReadRegister(kSpStatusRegister), kSpStatusBusy);
}

TEST_F(LibraryTest, ReworkModeKeyStartsThePanelInReworkMode) {
    folder_.WritePanel({{"rework_mode", true}, {"rework_ack_attempt", 0}});
    // No rework request is sent; the query alone must find the mode active. It goes through the
    // second item window, not the one the driver uses by default.
    LibraryPort port(library_, PowerOn());
    EXPECT_EQ(MailboxDriver(port).ItemCommand(kItemWindows[1], kItemQuery, kItemReworkState),
              kReworkActive);
}

// Checks the versions and the write protection of the panel used when there is no panel file. It
// then changes the flash and powers on again to show that the change lived only in memory.
TEST(BuiltInPanel, IsALockedFactoryPanelKeptInMemory) {
    // An empty optional in place of a path is what selects the built-in panel.
    ControlLibSim library([] { return std::nullopt; });
    ctl::ApiHandle api = nullptr;
    LibraryPort port(library, PowerOnFirstOutput(library, api));
    MailboxDriver tcon(port);
    const auto factory = MakeFactoryFlash();

    EXPECT_EQ(tcon.ItemCommand(kItemWindows[0], kItemQuery, kItemFirmwareHigh), 0x01);
    EXPECT_EQ(tcon.ItemCommand(kItemWindows[0], kItemQuery, kItemFirmwareLow), 0x20);
    EXPECT_EQ(tcon.ReadRegister(kConfigVersionMajorRegister), 0x01);
    EXPECT_EQ(tcon.ReadRegister(kConfigVersionMinorRegister), 0x02);
    EXPECT_EQ(tcon.ItemCommand(kItemWindows[0], kItemQuery, kItemReworkState), 0x00);
    ASSERT_TRUE(tcon.RequestRework());
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus1), 0x1C);
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus2), 0x00);
    // Under status 0x1C the erase completes like any other, without an error, yet the 256 bytes
    // read back still match the factory image. The same erase takes effect once both status bytes
    // are zero.
    tcon.Erase(kCodeImageAddress);
    EXPECT_THAT(tcon.ReadFlash(kCodeImageAddress, 256),
                ElementsAreArray(factory.begin() + kCodeImageAddress,
                                 factory.begin() + kCodeImageAddress + 256));

    // Unlocked and changed, yet a power-on brings the factory panel back.
    tcon.WriteStatus(0x00, 0x00);
    tcon.Erase(kCodeImageAddress);
    // Must hold before the power-on, since a flash that was never changed would also look
    // restored.
    ASSERT_THAT(tcon.ReadFlash(kCodeImageAddress, 16), Each(0xFF));
    // The runtime has to close first: a caller that joins an open one would find the erased
    // sector.
    ASSERT_EQ(library.Close(api), ctl::kSuccess);
    LibraryPort again(library, PowerOnFirstOutput(library, api));
    MailboxDriver fresh(again);
    // The rework mode granted earlier ended with the old power-on, so it is requested again.
    ASSERT_TRUE(fresh.RequestRework());
    EXPECT_EQ(fresh.ReadStatus(Opcode::kReadStatus1), 0x1C);
    EXPECT_EQ(fresh.ReadFlash(kCodeImageAddress, 1)[0], factory[kCodeImageAddress]);
    EXPECT_EQ(library.Close(api), ctl::kSuccess);
}

}  // namespace
}  // namespace tcon_sim::testing

namespace tcon_sim::testing {
namespace {

// Asks a library that was never initialized, so the name depends on the path alone and not on a
// power-on. An empty string means the panel has no lock name.
std::string LockNameOf(const std::optional<std::filesystem::path>& file) {
    ControlLibSim library([file] { return file; });
    char name[80] = {};
    const std::uint32_t length = library.PanelLockName(name, sizeof name);
    // The returned length does not count the terminating null, so a length equal to the buffer
    // size is already too long.
    return length < sizeof name ? std::string(name, length) : "(too long)";
}

// Each panel file is a panel of its own to the programs' lock: one file has one name, whatever
// path leads to it, and the built-in panel, which no other process can reach, has none.
TEST(PanelLockName, NamesThePanelFileNotThePathToIt) {
    const PanelFolder folder;
    const PanelFolder other;
    const std::string name = LockNameOf(folder.PanelFile());
    EXPECT_EQ(name.rfind("tcon-sim-panel-", 0), 0u) << name;
    // The prefix takes 15 characters, which leaves 16 to tell one panel file from another.
    EXPECT_EQ(name.size(), 31u) << name;
    // This path leaves the folder through ".." and enters it again by name, so it differs as text
    // but leads to the same file.
    EXPECT_EQ(
        LockNameOf(folder / ".." / folder.PanelFile().parent_path().filename() / "panel.json"),
        name);
    EXPECT_NE(LockNameOf(other.PanelFile()), name);
    EXPECT_EQ(LockNameOf(std::nullopt), "");

    // Too little room: the length, and nothing written.
    ControlLibSim library([&] { return std::optional(folder.PanelFile()); });
    // Eight bytes cannot take the 31 characters. The word put in beforehand shows whether a
    // cut-off name was written.
    char small[8] = "unset";
    EXPECT_EQ(library.PanelLockName(small, sizeof small), 31u);
    EXPECT_STREQ(small, "unset");
}

}  // namespace
}  // namespace tcon_sim::testing

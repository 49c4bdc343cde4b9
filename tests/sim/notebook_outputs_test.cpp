// What the simulated runtime says of each output, and the rules it keeps for the panel's: Panel
// Self Refresh and the rights an AUX write needs.
#include <gtest/gtest.h>

#include "sim/sim_result.h"
#include "tests/sim/library_fixture.h"

namespace tcon_sim::testing {
namespace {

using Json = nlohmann::ordered_json;

// One kind of output and how it must describe itself. `type` is expected from both the display and
// the encoder record.
struct Look {
    const char* kind;
    std::int32_t type;
    std::uint32_t configFlags;
    bool internal;
};

class OutputLookTest : public LibraryTest, public ::testing::WithParamInterface<Look> {};

TEST_P(OutputLookTest, PropertiesDescribeTheOutput) {
    const Look& look = GetParam();
    // A single adapter with a single output, so the first output that PowerOn returns is the kind
    // under test, even when it is detached or inactive.
    folder_.WritePanel({{"adapters", {{look.kind}}}});
    const auto output = PowerOn();

    ctl::DisplayProperties display{};
    display.size = sizeof display;
    ASSERT_EQ(library_.GetDisplayProperties(output, &display), ctl::kSuccess);
    EXPECT_EQ(display.type, look.type);
    EXPECT_EQ(display.configFlags, look.configFlags);
    ctl::EncoderProperties encoder{};
    encoder.size = sizeof encoder;
    ASSERT_EQ(library_.GetEncoderProperties(output, &encoder), ctl::kSuccess);
    EXPECT_EQ(encoder.type, look.type);
    EXPECT_EQ(encoder.encoderFlags, look.internal ? ctl::kEncoderInternal : 0u);

    // Checked by the size in front, as the runtime checks them.
    display.size = sizeof display - 8;
    // One record is given as 8 bytes too small and the other as 4 too large, since the size has to
    // match exactly in both directions.
    EXPECT_EQ(library_.GetDisplayProperties(output, &display), kCtlErrorInvalidSize);
    encoder.size = sizeof encoder + 4;
    EXPECT_EQ(library_.GetEncoderProperties(output, &encoder), kCtlErrorInvalidSize);
    EXPECT_EQ(library_.GetDisplayProperties(output, nullptr), kCtlErrorInvalidNullPointer);
    EXPECT_EQ(library_.GetEncoderProperties(nullptr, &encoder), kCtlErrorInvalidNullHandle);
}

constexpr std::uint32_t kOn = ctl::kConfigAttached | ctl::kConfigActive;

INSTANTIATE_TEST_SUITE_P(Kinds, OutputLookTest,
                         ::testing::Values(Look{"panel", ctl::kOutputDisplayPort, kOn, true},
                                           Look{"panel-inactive", ctl::kOutputDisplayPort,
                                                ctl::kConfigAttached, true},
                                           Look{"external-dp", ctl::kOutputDisplayPort, kOn, false},
                                           Look{"detached-dp", ctl::kOutputDisplayPort, 0, false},
                                           Look{"hdmi", ctl::kOutputHdmi, kOn, false}),
                         [](const auto& info) {
                             // Hyphens are not allowed in test names, so "external-dp" becomes
                             // "externaldp".
                             std::string name = info.param.kind;
                             std::erase(name, '-');
                             return name;
                         });

// `enable` is the wish when the record is set and is overwritten with the answer when it is
// queried.
ctl::PowerSettings PsrSettings(bool enable = false) {
    ctl::PowerSettings settings{};
    settings.size = sizeof settings;
    settings.version = 1;
    settings.feature = ctl::kPowerFeaturePsr;
    settings.enable = enable;
    return settings;
}

// Follows the setting through a query, a switch-off, a new power-on and a switch-on. After each
// switch the panel file is read back, so the change must be on disk while the runtime is still
// open.
TEST_F(LibraryTest, PanelSelfRefreshBlocksAuxUntilSwitchedOffAndIsKeptInThePanelFile) {
    folder_.WritePanel({{"psr", true}});
    auto output = PowerOn();
    auto settings = PsrSettings();
    ASSERT_EQ(library_.GetPowerSetting(output, &settings), ctl::kSuccess);
    EXPECT_TRUE(settings.enable);
    // The read itself is valid and succeeds unchanged once the setting is off, so the deferral
    // comes from Panel Self Refresh alone.
    EXPECT_EQ(Read(output, 0x00000, 1), kCtlErrorAuxDefer);

    auto off = PsrSettings(false);
    ASSERT_EQ(library_.SetPowerSetting(output, &off), ctl::kSuccess);
    EXPECT_EQ(Read(output, 0x00000, 1), ctl::kSuccess);
    EXPECT_EQ(folder_.ReadPanel()["psr"], false);

    // The driver keeps the setting across power-ons, as the panel file does.
    output = PowerOn();
    // `settings` still holds true from the first query, so the false expected next must have been
    // written by this call.
    ASSERT_EQ(library_.GetPowerSetting(output, &settings), ctl::kSuccess);
    EXPECT_FALSE(settings.enable);
    auto on = PsrSettings(true);
    ASSERT_EQ(library_.SetPowerSetting(output, &on), ctl::kSuccess);
    EXPECT_EQ(folder_.ReadPanel()["psr"], true);

    auto other = PsrSettings();
    other.feature = 1;  // frame buffer compression
    EXPECT_EQ(library_.GetPowerSetting(output, &other), kCtlErrorInvalidPowerFeatureFlag);
    // Starts from a good record again, so that only the size is wrong this time.
    other = PsrSettings();
    other.size = 40;
    EXPECT_EQ(library_.SetPowerSetting(output, &other), kCtlErrorInvalidSize);
}

TEST_F(LibraryTest, OnlyThePanelHasPanelSelfRefresh) {
    // The arrays are spelled out because the JSON library would read a braced pair of strings
    // inside another brace as a key and its value, giving an object in place of a list of outputs.
    folder_.WritePanel({{"adapters", Json::array({Json::array({"external-dp", "panel"})})}});
    const auto external = PowerOn();  // the first output
    auto settings = PsrSettings();
    // The record is valid and the panel is present as the second output, so the refusal depends on
    // the output that was asked.
    EXPECT_EQ(library_.GetPowerSetting(external, &settings), kCtlErrorUnsupportedFeature);
    EXPECT_EQ(library_.SetPowerSetting(external, &settings), kCtlErrorUnsupportedFeature);
}

TEST_F(LibraryTest, WithoutAdministratorRightsWritesAreRefusedAndReadsGoThrough) {
    folder_.WritePanel({{"administrator", false}});
    const auto output = PowerOn();
    // The write is refused before it has any effect, as the unchanged byte shows; a read in the
    // same power-on still works.
    EXPECT_EQ(Write(output, 0x00200, {0x5A}), kCtlErrorInsufficientPermissions);
    EXPECT_EQ(DpcdByte(0x00200), 0x00);
    EXPECT_EQ(Read(output, 0x00000, 1), ctl::kSuccess);
}

}  // namespace
}  // namespace tcon_sim::testing

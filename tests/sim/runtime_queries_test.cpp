// The calls a caller written to the runtime's public samples makes besides AUX: the adapter's
// properties, the power-optimization capabilities, and I2C over AUX to the panel's EDID.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>

#include "sim/edid_sink.h"
#include "sim/sim_result.h"
#include "tests/sim/library_fixture.h"

namespace tcon_sim::testing {
namespace {

using ::testing::ElementsAreArray;
using Json = nlohmann::ordered_json;

// Shared helpers for enumeration and I2C requests. They report failures with EXPECT, since gtest's
// fatal ASSERT macros cannot be used in functions that return a value, so a helper runs on after a
// failed call and the test sees whatever it returns.
class RuntimeQueriesTest : public LibraryTest {
  protected:
    // The first call passes no array and only learns the count; the second fills a vector of
    // exactly that size. It uses the fixture's api_, so the tests call Init() first.
    std::vector<ctl::AdapterHandle> Adapters() {
        std::uint32_t count = 0;
        EXPECT_EQ(library_.EnumerateDevices(api_, &count, nullptr), ctl::kSuccess);
        std::vector<ctl::AdapterHandle> adapters(count);
        EXPECT_EQ(library_.EnumerateDevices(api_, &count, adapters.data()), ctl::kSuccess);
        return adapters;
    }

    // Same two-step enumeration for the outputs of one adapter. The tests index the result, so
    // they depend on the handles coming back in the order the panel file lists them.
    std::vector<ctl::OutputHandle> Outputs(ctl::AdapterHandle adapter) {
        std::uint32_t count = 0;
        EXPECT_EQ(library_.EnumerateDisplayOutputs(adapter, &count, nullptr), ctl::kSuccess);
        std::vector<ctl::OutputHandle> outputs(count);
        EXPECT_EQ(library_.EnumerateDisplayOutputs(adapter, &count, outputs.data()), ctl::kSuccess);
        return outputs;
    }

    // The size of bytes is the length of the transaction, and the vector serves as both input and
    // output. The copy into args.data happens before the runtime can check the length, so even a
    // request that is meant to be refused must fit in that array.
    ctl::Result I2c(ctl::OutputHandle output, ctl::AuxOperation op, std::uint32_t flags,
                    std::uint32_t address, std::vector<std::uint8_t>& bytes) {
        auto args = MakeAuxArgs(op, address, static_cast<std::uint32_t>(bytes.size()));
        args.flags = flags;
        std::copy(bytes.begin(), bytes.end(), args.data);
        const ctl::Result result = library_.AuxAccess(output, &args);
        // Copied back whatever the result, so after a failed call or a write, bytes holds what the
        // runtime left in args.data.
        std::copy_n(args.data, bytes.size(), bytes.begin());
        return result;
    }

    // As the runtime's sample reads an EDID: the word address written with the transaction kept
    // open, then 16 bytes at a time, the last read ending it.
    std::vector<std::uint8_t> ReadEdid(ctl::OutputHandle output, std::uint32_t length) {
        std::vector<std::uint8_t> start = {0x00};
        EXPECT_EQ(I2c(output, ctl::kAuxWrite, ctl::kAuxI2cMiddle, 0xA0, start), ctl::kSuccess);
        std::vector<std::uint8_t> edid;
        // Reads whole pieces only: a length of 128 takes eight reads, the last at done = 112,
        // while a length of 100 would still return 112 bytes.
        for (std::uint32_t done = 0; done < length; done += 16) {
            // The filler makes a read that reports success without delivering anything stand out
            // as a run of 0xEE.
            std::vector<std::uint8_t> piece(16, 0xEE);
            const bool last = done + 16 >= length;
            EXPECT_EQ(
                I2c(output, ctl::kAuxRead, last ? ctl::kAuxI2c : ctl::kAuxI2cMiddle, 0xA0, piece),
                ctl::kSuccess);
            edid.insert(edid.end(), piece.begin(), piece.end());
        }
        return edid;
    }
};

// Asks each adapter for its properties once per structure version from 0 to 3, then sends requests
// that must be refused, each with its own error.
TEST_F(RuntimeQueriesTest, DevicePropertiesNameEachAdapterByVersion) {
    folder_.WritePanel({{"adapters", {1, 2}}});
    ASSERT_EQ(Init(), ctl::kSuccess);
    const auto adapters = Adapters();
    ASSERT_EQ(adapters.size(), 2u);
    std::uint32_t luids[2][2] = {};
    for (std::size_t a = 0; a < adapters.size(); ++a) {
        for (const std::uint8_t version : {0, 1, 2, 3}) {
            // A fresh zeroed record on every pass, so a nonzero field can only come from this call
            // and not from an earlier, higher version.
            ctl::DeviceProperties properties{};
            properties.size = sizeof properties;
            properties.version = version;
            // The id goes to a buffer the caller owns, eight bytes per adapter. Each version
            // overwrites it, so the comparison after the loops sees the id from version 3.
            properties.deviceId = luids[a];
            properties.deviceIdSize = sizeof luids[a];
            ASSERT_EQ(library_.GetDeviceProperties(adapters[a], &properties), ctl::kSuccess);
            EXPECT_EQ(properties.deviceType, ctl::kDeviceTypeGraphics);
            EXPECT_EQ(properties.pciVendorId, 0x8086u);
            EXPECT_NE(std::string(properties.name).find("Simulated"), std::string::npos);
            EXPECT_EQ(properties.adapterFlags, a == 0 ? ctl::kAdapterIntegrated : 0u);
            // A field newer than the caller's version stays as the caller left it.
            EXPECT_EQ(properties.frequency != 0, version >= 1) << int{version};
            // For example, version 1 gets a frequency, but this field and xeCores must still be
            // the zeros of the initializer.
            EXPECT_EQ(properties.pciSubsystemVendorId != 0, version >= 2) << int{version};
            EXPECT_EQ(properties.xeCores != 0, version >= 3) << int{version};
        }
    }
    EXPECT_NE(luids[0][0], 0u);
    EXPECT_NE(luids[0][0], luids[1][0]);

    ctl::DeviceProperties properties{};
    properties.size = sizeof properties;
    properties.version = 4;
    EXPECT_EQ(library_.GetDeviceProperties(adapters[0], &properties), kCtlErrorUnsupportedVersion);
    // The version is made valid again so that the size is the only thing left to refuse. The
    // checks share one record, and their order matters.
    properties.version = 0;
    properties.size = 316;
    EXPECT_EQ(library_.GetDeviceProperties(adapters[0], &properties), kCtlErrorInvalidSize);
    properties.size = sizeof properties;
    // Four bytes are too few for an id that fits in the eight used above, and this is reported as
    // a size error.
    std::uint32_t small = 0;
    properties.deviceId = &small;
    properties.deviceIdSize = sizeof small;
    EXPECT_EQ(library_.GetDeviceProperties(adapters[0], &properties), kCtlErrorInvalidSize);
    EXPECT_EQ(library_.GetDeviceProperties(adapters[0], nullptr), kCtlErrorInvalidNullPointer);
    // The record still carries the id buffer that is too small, so this also shows that the null
    // handle is reported ahead of the size error.
    EXPECT_EQ(library_.GetDeviceProperties(nullptr, &properties), kCtlErrorInvalidNullHandle);
}

TEST_F(RuntimeQueriesTest, PsrIsOfferedForThePanelWhenThePanelFileSaysSo) {
    for (const bool supported : {true, false}) {
        // The explicit Json::array calls are needed: nlohmann would turn a braced list holding a
        // pair of strings into an object. The result is one adapter with two outputs, the external
        // one first.
        folder_.WritePanel({{"adapters", Json::array({Json::array({"external-dp", "panel"})})},
                            {"psr_supported", supported}});
        ASSERT_EQ(Init(), ctl::kSuccess);
        const auto outputs = Outputs(Adapters().at(0));
        const std::uint32_t psr = supported ? ctl::kPowerFeaturePsr : 0;
        // Version 1 per output, version 0 for the adapter as a whole.
        const std::pair<std::uint8_t, std::uint32_t> expected[2][2] = {{{1, 0}, {0, psr}},
                                                                       {{1, psr}, {0, psr}}};
        // With support on, the external output answers 0 to version 1 but the PSR bit to version
        // 0, because version 0 speaks for the adapter that also drives the panel. With support
        // off, all four answers are 0.
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            for (const auto& [version, features] : expected[o]) {
                ctl::PowerCaps caps{};
                caps.size = sizeof caps;
                caps.version = version;
                ASSERT_EQ(library_.GetPowerCaps(outputs[o], &caps), ctl::kSuccess);
                EXPECT_EQ(caps.supportedFeatures, features)
                    << supported << " output " << o << " version " << int{version};
            }
        }
        // The same panel file key decides whether the setting can be read at all, so capabilities
        // and settings cannot disagree.
        ctl::PowerSettings settings{};
        settings.size = sizeof settings;
        settings.feature = ctl::kPowerFeaturePsr;
        EXPECT_EQ(library_.GetPowerSetting(outputs[1], &settings),
                  supported ? ctl::kSuccess : kCtlErrorUnsupportedFeature);
        ctl::PowerCaps caps{};
        caps.size = 8;
        EXPECT_EQ(library_.GetPowerCaps(outputs[1], &caps), kCtlErrorInvalidSize);
        // Size restored first, so only the version is wrong in the next call.
        caps.size = sizeof caps;
        caps.version = 2;
        EXPECT_EQ(library_.GetPowerCaps(outputs[1], &caps), kCtlErrorUnsupportedVersion);
        EXPECT_EQ(library_.GetPowerCaps(outputs[1], nullptr), kCtlErrorInvalidNullPointer);
    }
}

TEST_F(RuntimeQueriesTest, I2cOverAuxReadsTheEdidAtAddress0x50AndNothingElseAnswers) {
    // 256 bytes that are all different, so a skipped, repeated or shifted piece cannot go
    // unnoticed. The length also takes the word address past 0x7F, up to 0xFF.
    std::vector<std::uint8_t> custom(256);
    std::iota(custom.begin(), custom.end(), 0);
    std::string hex;
    for (const std::uint8_t byte : custom) {
        // Two digits and the terminating null.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    const std::pair<Json, std::vector<std::uint8_t>> panels[] = {
        {Json::object(), MakeDefaultEdid()},
        {{{"edid", hex}}, custom},
    };
    for (const auto& [document, edid] : panels) {
        // The panel file must be written before PowerOn(), so that each pass meets its own EDID.
        folder_.WritePanel(document);
        const auto output = PowerOn();
        EXPECT_THAT(ReadEdid(output, static_cast<std::uint32_t>(edid.size())),
                    ElementsAreArray(edid));
    }
    // The default one is a valid EDID block: its header, and bytes that sum to 0.
    const auto standard = MakeDefaultEdid();
    // Fatal, because first(8) and the indexes 126 and 127 below need a block of this length.
    ASSERT_EQ(standard.size(), 128u);
    EXPECT_THAT(std::span(standard).first(8),
                ElementsAreArray({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    // The 0u start value makes the sum an unsigned int, so it is reduced modulo 256 only once, at
    // the end.
    EXPECT_EQ(std::accumulate(standard.begin(), standard.end(), 0u) % 256, 0u);

    folder_.WritePanel({{"trace", "calls.log"}});
    const auto output = PowerOn();
    // The word address moves on with each byte, and bytes past a 128-byte EDID read as erased.
    std::vector<std::uint8_t> at = {0x7E};
    ASSERT_EQ(I2c(output, ctl::kAuxWrite, ctl::kAuxI2c, 0xA0, at), ctl::kSuccess);
    std::vector<std::uint8_t> tail(4);
    // The write ended its transaction, yet the word address 0x7E is still in force here. Four
    // bytes from there are 0x7E and 0x7F, the last two of the EDID, then 0x80 and 0x81 beyond it.
    // Address 0xA1 reaches the same device as 0xA0.
    ASSERT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c, 0xA1, tail), ctl::kSuccess);
    EXPECT_THAT(tail, ::testing::ElementsAre(standard[126], standard[127], 0xFF, 0xFF));
    // No other device acknowledges: the DDC/CI address, the E-DDC segment pointer, 0x50 given
    // as a 7-bit number.
    for (const std::uint32_t address : {0x6Eu, 0x60u, 0x50u, 0x00u}) {
        std::vector<std::uint8_t> byte(1);
        EXPECT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c, address, byte),
                  kCtlErrorI2cAuxUnsuccessful)
            << address;
        EXPECT_EQ(I2c(output, ctl::kAuxWrite, ctl::kAuxI2c, address, byte),
                  kCtlErrorI2cAuxUnsuccessful)
            << address;
    }
    std::vector<std::uint8_t> byte(1);
    // The low byte is 0xA0, but the address is refused as a whole rather than cut down to eight
    // bits.
    EXPECT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c, 0x1A0, byte), kCtlErrorInvalidArgument);
    EXPECT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c | ctl::kAuxNative, 0xA0, byte),
              kCtlErrorInvalidAuxAccessFlag);
    EXPECT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c | ctl::kAuxI2cMiddle, 0xA0, byte),
              kCtlErrorInvalidAuxAccessFlag);
    // One byte more than the 16 that an AUX transaction can carry.
    std::vector<std::uint8_t> tooLong(17);
    EXPECT_EQ(I2c(output, ctl::kAuxRead, ctl::kAuxI2c, 0xA0, tooLong), kCtlErrorInvalidSize);
    // I2C never reaches the DPCD: native address 0xA0 is as it was.
    EXPECT_EQ(DpcdByte(0xA0), 0x00);
    const auto lines = folder_.ReadLines("calls.log");
    // Two lines come from the EDID write and read, eight from four addresses tried in both
    // directions, and the checks after them account for the other four. Transactions that nobody
    // acknowledged are logged as well, so lines[2] is the read at 0x6E.
    ASSERT_EQ(lines.size(), 2u + 8u + 4u);
    EXPECT_EQ(lines[0], "W 000A0 1 7E ok i2c");
    EXPECT_EQ(lines[2], "R 0006E 1 fail i2c");
}

TEST_F(RuntimeQueriesTest, I2cOverAuxMeetsTheSameLinkAsNativeTransactions) {
    // Panel Self Refresh holds the link down, and a program without administrator rights may not
    // write, whichever kind of transaction it sends.
    const std::pair<Json, ctl::Result> panels[] = {
        {{{"psr", true}}, kCtlErrorAuxDefer},
        {{{"administrator", false}}, kCtlErrorInsufficientPermissions},
    };
    for (const auto& [document, result] : panels) {
        folder_.WritePanel(document);
        const auto output = PowerOn();
        // A panel with default settings accepts this very write, so the error must come from the
        // one setting in the document.
        std::vector<std::uint8_t> start = {0x00};
        EXPECT_EQ(I2c(output, ctl::kAuxWrite, ctl::kAuxI2c, 0xA0, start), result);
    }
    // An odd number of hex digits cannot form whole bytes, so the panel file is refused at Init().
    folder_.WritePanel({{"edid", std::string(255, '0')}});
    EXPECT_NE(Init(), ctl::kSuccess);
}

}  // namespace
}  // namespace tcon_sim::testing

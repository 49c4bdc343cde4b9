// Reading the panel file's keys: each lands in its own setting, and a value the simulator cannot
// honour is refused with the key named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <string>

#include "sim/panel_config_parser.h"
#include "sim/panel_file_error.h"

namespace tcon_sim::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Parses one document that sets keys of several shapes and checks where each value ended up.
// Numbers side by side differ, the six busy_reads counts running from 1 to 6 for instance, so a
// parser that swapped two of them would fail here.
TEST(PanelConfigParser, EveryKeyReachesItsSetting) {
    // Stuck-bit address 8191 is the last byte of the 8192-byte flash, so lowering flash_size here
    // would put that address out of range. Its mask 129 is 0x81, bits 7 and 0.
    const auto config = ParsePanelConfig(Json::parse(R"({
        "flash": "images/a.bin", "flash_size": 8192, "status_reg1": 28, "status_reg2": 2,
        "rework_mode": true, "rework_ack_attempt": 3,
        "build_date": {"year": 2020, "month": 2, "day": 29}, "dpcd_revision": 18,
        "busy_reads": {"register": 1, "flash_read": 2, "status_read": 3, "program": 4,
                       "status_write": 5, "erase": 6},
        "sp_settle_reads": 7, "aux_read_limit": 3, "fail_aux_at": 8, "fail_aux_count": 9,
        "fail_init": "outputs_list", "aux_latency_us": 500, "power_cut_at": 10,
        "adapters": [2, 0, ["hdmi", "panel"]], "psr": true, "administrator": false, "stuck_bits": [{"address": 8191, "mask": 129}], "trace": "t.log"
    })"));
    EXPECT_EQ(config.flashFile, "images/a.bin");
    EXPECT_EQ(config.flashSize, 8192u);
    EXPECT_EQ(config.statusReg1, 28);
    EXPECT_EQ(config.statusReg2, 2);
    EXPECT_TRUE(config.reworkMode);
    EXPECT_EQ(config.reworkAckAttempt, 3u);
    EXPECT_EQ(config.buildDate.year, 2020);
    EXPECT_EQ(config.buildDate.month, 2);
    EXPECT_EQ(config.buildDate.day, 29);
    EXPECT_EQ(config.dpcdRevision, 18);
    EXPECT_EQ(config.busyReads.registerAccess, 1u);
    EXPECT_EQ(config.busyReads.flashRead, 2u);
    EXPECT_EQ(config.busyReads.statusRead, 3u);
    EXPECT_EQ(config.busyReads.program, 4u);
    EXPECT_EQ(config.busyReads.statusWrite, 5u);
    EXPECT_EQ(config.busyReads.erase, 6u);
    EXPECT_EQ(config.spSettleReads, 7u);
    EXPECT_EQ(config.auxReadLimit, 3u);
    EXPECT_EQ(config.auxLatencyUs, 500u);
    EXPECT_EQ(config.failAuxAt, 8u);
    EXPECT_EQ(config.failAuxCount, 9u);
    EXPECT_EQ(config.powerCutAt, 10u);
    EXPECT_EQ(config.failInit, FailInit::kOutputsList);
    // A count keeps its meaning: the first output of the first adapter is the panel.
    using enum OutputKind;
    // Count 2 becomes the panel followed by a detached DP output, and count 0 stays as an adapter
    // without outputs, so the next adapter keeps index 2. A list is taken in its written order,
    // which lets the panel come second.
    EXPECT_THAT(config.adapters, ElementsAre(ElementsAre(kPanel, kDetachedDp), ElementsAre(),
                                             ElementsAre(kHdmi, kPanel)));
    EXPECT_TRUE(config.psr);
    EXPECT_FALSE(config.administrator);
    ASSERT_EQ(config.stuckBits.size(), 1u);
    EXPECT_EQ(config.stuckBits[0].address, 8191u);
    EXPECT_EQ(config.stuckBits[0].mask, 129);
    EXPECT_EQ(config.trace, "t.log");
}

TEST(PanelConfigParser, PartialObjectsKeepTheirOtherDefaults) {
    const auto config = ParsePanelConfig(
        Json::parse(R"({"busy_reads": {"erase": 9}, "build_date": {"year": 2024}})"));
    EXPECT_EQ(config.busyReads.erase, 9u);
    // Compared with a default-constructed BusyReads instead of a number, so the default can change
    // without an edit here.
    EXPECT_EQ(config.busyReads.program, BusyReads{}.program);
    EXPECT_EQ(config.buildDate.year, 2024);
    EXPECT_EQ(config.buildDate.month, BuildDate{}.month);
}

// One refused document. The text must be well-formed JSON, because Json::parse reports bad syntax
// with its own exception type before the parser under test sees anything.
struct BadValue {
    const char* document;
    const char* named;  // what the message must point at
};

// The key the case is about, made fit for a test name.
std::string NameOf(const BadValue& value, std::size_t index) {
    // GoogleTest takes letters, digits and underscores in these names, so busy_reads.erasee
    // becomes busy_reads_erasee.
    std::string name = value.named;
    for (char& c : name) {
        // The cast matters: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    // Several cases share a key and GoogleTest needs unique names, so the index is added:
    // flash_size 1000 gives flash_size_3 and flash_size 0 gives flash_size_4.
    return name + "_" + std::to_string(index);
}

class PanelConfigRejects : public ::testing::TestWithParam<BadValue> {};

// Passes when a PanelFileError is thrown whose text contains the key. Acceptance reaches FAIL, and
// an exception of another type escapes the handler, which GoogleTest also reports as a failure.
TEST_P(PanelConfigRejects, NamingTheKey) {
    try {
        ParsePanelConfig(Json::parse(GetParam().document));
        FAIL() << "accepted " << GetParam().document;
    } catch (const PanelFileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().named));
    }
}

// The rows cover wrong types, unknown keys, numbers out of range, contradictions and file names.
// Some numbers sit one step outside: 256 does not fit a byte, 4294967296 is 2^32 and would become
// 0 in 32 bits, and address 4096 is one past the end of a 4096-byte flash. psr true is refused
// when psr_supported is false, though both values are booleans. File names are refused when they
// are absolute, climb with .., name a drive or share, or use a Windows device name, as a file like
// Com3.bin or as a folder like nul.
INSTANTIATE_TEST_SUITE_P(
    Values, PanelConfigRejects,
    ::testing::Values(
        BadValue{"[]", "object"}, BadValue{R"({"flash": 3})", "flash"},
        BadValue{R"({"flash": ""})", "flash"}, BadValue{R"({"flash_size": 1000})", "flash_size"},
        BadValue{R"({"flash_size": 0})", "flash_size"},
        BadValue{R"({"flash_size": 33554432})", "flash_size"},
        BadValue{R"({"status_reg1": 256})", "status_reg1"},
        BadValue{R"({"status_reg2": -1})", "status_reg2"},
        BadValue{R"({"status_reg1": "0x1C"})", "status_reg1"},
        BadValue{R"({"dpcd_revision": 1.5})", "dpcd_revision"},
        BadValue{R"({"rework_mode": 1})", "rework_mode"},
        BadValue{R"({"rework_ack_attempt": 4294967296})", "rework_ack_attempt"},
        BadValue{R"({"build_date": {"month": 256}})", "month"},
        BadValue{R"({"build_date": "2023-08-15"})", "build_date"},
        BadValue{R"({"busy_reads": {"erasee": 1}})", "busy_reads.erasee"},
        BadValue{R"({"busy_reads": {"erase": -1}})", "erase"},
        BadValue{R"({"fail_init": "close"})", "fail_init"},
        BadValue{R"({"fail_aux_at": true})", "fail_aux_at"},
        BadValue{R"({"power_cut_at": -1})", "power_cut_at"},
        BadValue{R"({"power_cut_at": 4294967296})", "power_cut_at"},
        BadValue{R"({"aux_read_limit": 17})", "aux_read_limit"},
        BadValue{R"({"aux_latency_us": 1000001})", "aux_latency_us"},
        BadValue{R"({"adapters": 1})", "adapters"}, BadValue{R"({"adapters": [17]})", "adapters"},
        BadValue{R"({"adapters": [["edp"]]})", "adapters"},
        BadValue{R"({"adapters": [[1]]})", "adapters"}, BadValue{R"({"psr": "on"})", "psr"},
        BadValue{R"({"administrator": 0})", "administrator"},
        BadValue{R"({"psr_supported": "yes"})", "psr_supported"},
        BadValue{R"({"psr": true, "psr_supported": false})", "psr"},
        BadValue{R"({"edid": "00FF"})", "edid"}, BadValue{R"({"edid": 128})", "edid"},
        BadValue{R"({"edid": "00-FF"})", "edid"},
        BadValue{R"({"stuck_bits": [{"address": 65536, "mask": 1}]})", "stuck_bits.address"},
        BadValue{R"({"flash_size": 4096, "stuck_bits": [{"address": 4096,
                                   "mask": 1}]})",
                 "stuck_bits.address"},
        BadValue{R"({"stuck_bits": [{"address": 1, "mask": 256}]})", "stuck_bits.mask"},
        BadValue{R"({"stuck_bits": [{"address": 1}]})", "stuck_bits"},
        BadValue{R"({"trace": null})", "trace"}, BadValue{R"({"trace": "aux.log"})", "trace"},
        BadValue{R"({"flash": "chips/Com3.bin"})", "flash"},
        BadValue{R"({"flash": "nul\\chip.bin"})", "flash"},
        BadValue{R"({"fail_aux_att": 40})", "fail_aux_att"},
        BadValue{R"({"note": "a comment"})", "note"}, BadValue{R"({"amd": [["panel"]]})", "amd"},
        BadValue{R"({"amd": {"adapter": [["panel"]]}})", "amd.adapter"},
        BadValue{R"({"amd": {"adapters": [["edp"]]}})", "amd.adapters"},
        BadValue{R"({"amd": {"adapters": ["panel"]}})", "amd.adapters"},
        BadValue{R"({"amd": {"indexes_per_adapter": 0}})", "amd.indexes_per_adapter"},
        BadValue{R"({"amd": {"indexes_per_adapter": 9}})", "amd.indexes_per_adapter"},
        BadValue{R"({"amd": {"low_power": 1}})", "low_power"},
        BadValue{R"({"flash": "/tmp/victim.bin"})", "flash"},
        BadValue{R"({"flash": "../victim.bin"})", "flash"},
        BadValue{R"({"trace": "logs/../../victim.txt"})", "trace"},
        BadValue{R"({"trace": "C:/victim.txt"})", "trace"},
        BadValue{R"({"trace": "\\\\server\\share\\t.txt"})", "trace"}),
    [](const auto& info) { return NameOf(info.param, info.index); });

// Guards against refusing too much. auxiliary and console merely begin with aux and con, com0 and
// lpt10 lie outside the numbers 1 to 9, and in nu.l the dot splits the device name.
TEST(PanelConfigParser, NamesThatOnlyResembleWindowsDevicesAreFiles) {
    for (const char* name : {"auxiliary.log", "console/trace.txt", "com0.bin", "lpt10", "nu.l"}) {
        // nlohmann turns a braced list of string-first pairs into an object, so the document here
        // has the single key trace.
        EXPECT_EQ(ParsePanelConfig(Json{{"trace", name}}).trace, name);
    }
}

}  // namespace
}  // namespace tcon_sim::testing

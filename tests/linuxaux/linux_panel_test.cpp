// The installed programs over the library for the kernel's DP AUX devices, on notebooks made of
// files: what reaches the panel, what is never touched, and what a person is told when nothing
// can be reached.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "byte_pattern.h"
#include "notebook_fixture.h"
#include "platform/environment.h"
#include "sim_panel_file.h"
#include "test_edid.h"

namespace {

using test_support::HexDigits;
using test_support::Pattern;
using test_support::TestEdid;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kAuxFailed = 5;  // zelvo's and tconctl's code for a layer or transfer failure
constexpr int kReworkNobodyToClose = 7;  // tavik's: nothing done, and no window anyone could close

Bytes ConfigImage(std::size_t size, std::uint8_t major, std::uint8_t minor) {
    Bytes bytes = Pattern(size, 0x31);
    bytes[0] = 0xA5;  // the configuration image's signature
    bytes[1] = 0xF0;
    if (size > 0x2DB) {
        bytes[0x2DA] = major;
        bytes[0x2DB] = minor;
    }
    return bytes;
}

Bytes CodeImage(std::size_t size, std::uint16_t version) {
    Bytes bytes = Pattern(size, 0x57);
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);  // the length field
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    if (size > 0x6005) {
        bytes[0x6004] = static_cast<std::uint8_t>(version >> 8);
        bytes[0x6005] = static_cast<std::uint8_t>(version);
    }
    return bytes;
}

void WriteVec(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    char line[8];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(line, sizeof line, "%02X\r\n", byte);
        out << line;
    }
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return {bytes.begin() + static_cast<long>(from),
            bytes.begin() + static_cast<long>(from + length)};
}

// Image bytes followed by the 0xFF fill of the sectors they were written in.
Bytes Filled(Bytes image, std::size_t length) {
    image.resize(length, 0xFF);
    return image;
}

std::uint64_t Opens(const NotebookRun& run, const std::string& node) {
    return run.counts.at(node).at("opens").get<std::uint64_t>();
}

// --- The tools end to end ------------------------------------------------------------------

class ToolsOnTheKernelDevice : public NotebookTest {
  protected:
    nlohmann::json Panel(nlohmann::json device = nlohmann::json::object()) {
        nlohmann::json panel =
            Device("drm_dp_aux0", "card0-eDP-1", {{"panel", MakePanel("panel", factory).string()}});
        panel.update(device);
        return nlohmann::json::array({panel});
    }

    Bytes factory = PanelFlash(0x0120, 0x0102);
};

TEST_F(ToolsOnTheKernelDevice, ZelvoUpdatesBothImagesAndReadsTheVersionsBack) {
    const nlohmann::json devices = Panel();
    const Bytes config = ConfigImage(0x400, 0x07, 0x08);
    const Bytes code = CodeImage(0x6006, 0x0140);
    WriteVec(File("cfg.vec"), config);
    WriteVec(File("code.vec"), code);

    const NotebookRun configRun = Run(devices, "zelvo", {"/cfg", "/f", "cfg.vec"});
    ASSERT_EQ(configRun.exitCode, 0) << configRun.err;
    const NotebookRun codeRun = Run(devices, "zelvo", {"/f", "code.vec"});
    ASSERT_EQ(codeRun.exitCode, 0) << codeRun.err;

    const Bytes flash = Flash("panel");
    EXPECT_EQ(Slice(flash, 0x0000, 0x4000), Filled(config, 0x4000));
    EXPECT_EQ(Slice(flash, 0x4000, 0x7000), Filled(code, 0x7000));
    EXPECT_EQ(Slice(flash, 0xB000, 0x5000), Slice(factory, 0xB000, 0x5000));

    // The firmware reports what was written from the next power-on.
    ASSERT_EQ(Run(devices, "zelvo", {"/version", "/fw"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFileText(File("fw_version.int")), "0x0140\r\n");
    const NotebookRun version = Run(devices, "zelvo", {"/version"});
    ASSERT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(fs::exists(File("version.int")));
}

// The build's sample images are made up for the simulated panel: a tavik that carries them, copied
// onto a notebook, reaches the panel through the kernel's devices and writes nothing there.
TEST_F(ToolsOnTheKernelDevice, ATavikCarryingTheSamplesWritesNothingOnARealPanel) {
    const NotebookRun run = Run(Panel(), "tavik", {});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("Tavik: this tavik carries the build's sample images"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(testsupport::ReadFileText(File("Update.txt")),
              "Rework Fail\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(Flash("panel"), factory);
}

// A dump is as good as the reads under it: over a device that answers every read with half of
// what was asked, the AUX layer must stitch the answers together, byte for byte.
TEST_F(ToolsOnTheKernelDevice, TconctlDumpCopiesTheFlashByteForByteAlsoOverShortReads) {
    std::uint64_t reads[2] = {};
    for (const bool shortReads : {false, true}) {
        SCOPED_TRACE(shortReads ? "short reads" : "whole reads");
        const std::string name = shortReads ? "short.bin" : "whole.bin";
        const NotebookRun run =
            Run(Panel({{"short_reads", shortReads}}), "tconctl", {"dump", name});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FileBytes(File(name)), Slice(factory, 0, 0xC000));
        reads[shortReads] = run.counts.at("drm_dp_aux0").at("reads").get<std::uint64_t>();
    }
    // The short answers reached the layer, which asked again for the rest.
    EXPECT_GT(reads[true], reads[false]);
}

TEST_F(ToolsOnTheKernelDevice, TconctlInfoShowsThePanel) {
    // Recorded, as a person with a notebook is asked to: the record names the kernel's devices.
    platform::SetEnv("TCON_AUX_RECORD", File("info.record.txt").string());
    const NotebookRun run = Run(Panel(), "tconctl", {"info"});
    platform::UnsetEnv("TCON_AUX_RECORD");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Firmware version      : 0x0120\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Configuration version : 0x0102\n"), std::string::npos) << run.out;
    const std::string record = testsupport::ReadFileText(File("info.record.txt"));
    EXPECT_NE(record.find("\n# library kind: the Linux kernel's DP AUX devices\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find(" R 00000 1 14 ok\n"), std::string::npos) << record;
}

// The layer takes the panel's EDID from its connector, as the kernel last read it, and makes no
// transfer of its own for it; a connector without an EDID, or with one that fails its sums,
// gives none.
TEST_F(ToolsOnTheKernelDevice, ThePanelsEdidIsTheOneItsConnectorHolds) {
    const fs::path probe = Installed("bin/edid-probe");
    fs::copy_file(EDID_PROBE, probe, fs::copy_options::overwrite_existing);
    struct Case {
        const char* name;
        std::string edid;
        std::string told;
    };
    const Case cases[] = {
        {"base block", HexDigits(TestEdid(1)), HexDigits(TestEdid(1))},
        {"with an extension", HexDigits(TestEdid(2)), HexDigits(TestEdid(2))},
        {"none read", "", "none"},
        {"a sum that fails", HexDigits(TestEdid(2, true)), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotebookRun run = RunPath(Panel({{"edid", c.edid}}), probe, {});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Intel control library: " + c.told + "\n");
        EXPECT_EQ(run.counts.at("drm_dp_aux0").at("reads").get<std::uint64_t>(), 0u);
        EXPECT_EQ(run.counts.at("drm_dp_aux0").at("writes").get<std::uint64_t>(), 0u);
    }
}

// drm_dp_dpcd_read makes a one-byte read before every read on most kernels (drm_dp_helper.c,
// drm_dp_dpcd_probe: of DP_DPCD_REV, for a while in 6.16 of DP_LANE0_1_STATUS or
// DP_TRAINING_PATTERN_SET): twice the transactions, none of them in the TCON's windows, and a probe
// that fails fails the read before anything moved, even where the read itself would have moved a
// part.
TEST_F(ToolsOnTheKernelDevice, TheHelpersProbeBeforeEachReadChangesNothingAndAFailedOneFails) {
    for (const char* probe : {"0x000", "0x202", "0x102", "none"}) {
        SCOPED_TRACE(probe);
        const NotebookRun version =
            Run(Panel({{"dpcd_probe", probe}}), "zelvo", {"/version", "/fw"});
        ASSERT_EQ(version.exitCode, 0) << version.err;
        EXPECT_EQ(testsupport::ReadFileText(File("fw_version.int")), "0x0120\r\n");
        const auto& counts = version.counts.at("drm_dp_aux0");
        EXPECT_EQ(counts.at("probes"),
                  std::string(probe) == "none" ? 0 : counts.at("reads").get<std::uint64_t>());
    }
    fs::remove(File("fw_version.int"));
    const NotebookRun failed = Run(Panel({{"fail_errno", "EIO"},
                                          {"fail_from", 5},
                                          {"fail_count", 1},
                                          {"partial_chunks", 1},
                                          {"fail_at_probe", true}}),
                                   "zelvo", {"/version", "/fw"});
    EXPECT_EQ(failed.exitCode, kAuxFailed) << failed.err;
    EXPECT_FALSE(fs::exists(File("fw_version.int")));
}

// drm_dp_dpcd_access sends a transaction again, up to 32 times, when the sink's reply is lost
// (drm_dp_helper.c): a write the sink took is then taken twice. The mailbox's frames and windows
// take a second copy as the first (a frame while busy changes nothing), so an update still ends
// with the image in the flash, verified.
TEST_F(ToolsOnTheKernelDevice, AWriteWhoseReplyIsLostIsTakenTwiceAndTheUpdateEndsRight) {
    const Bytes config = ConfigImage(0x400, 0x07, 0x08);
    WriteVec(File("cfg.vec"), config);
    const NotebookRun update =
        Run(Panel({{"lost_ack_every", 3}}), "zelvo", {"/cfg", "/f", "cfg.vec"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_GT(update.counts.at("drm_dp_aux0").at("written_twice").get<std::uint64_t>(), 0u);
    EXPECT_EQ(Slice(Flash("panel"), 0x0000, 0x4000), Filled(config, 0x4000));
}

// Whatever the kernel answers an AUX access with, a failed transaction ends the run as one; the
// flash is never taken for read, and nothing is written after the failure.
TEST_F(ToolsOnTheKernelDevice, AnyErrorOfTheDeviceIsAFailedTransfer) {
    for (const char* error : {"EIO", "ETIMEDOUT", "EBUSY", "EAGAIN", "ENODEV", "EPROTO"}) {
        SCOPED_TRACE(error);
        const NotebookRun version =
            Run(Panel({{"fail_errno", error}, {"fail_from", 5}}), "zelvo", {"/version", "/fw"});
        EXPECT_EQ(version.exitCode, kAuxFailed) << version.err;
        EXPECT_FALSE(fs::exists(File("fw_version.int")));
    }
    const NotebookRun info =
        Run(Panel({{"fail_errno", "EIO"}, {"fail_from", 3}}), "tconctl", {"info"});
    EXPECT_EQ(info.exitCode, kAuxFailed);
    EXPECT_NE(info.err.find("failed: "), std::string::npos) << info.err;

    // Mid-update: the run ends with a failed transfer, not with a verified flash.
    WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));
    const NotebookRun update =
        Run(Panel({{"fail_errno", "EIO"}, {"fail_from", 400}}), "zelvo", {"/cfg", "/f", "cfg.vec"});
    EXPECT_EQ(update.exitCode, kAuxFailed) << update.err;
}

// An update whose link dies halfway cannot put the panel back and leaves its journal in the
// machine's folder; devices says that it waits, and for which panel, from the folder alone: its
// own report reads the panel's channel as it does when no journal waits, and writes nothing.
TEST_F(ToolsOnTheKernelDevice, DevicesSaysAJournalWaitsWithoutReachingThePanel) {
    const NotebookRun before = Run(Panel(), "tconctl", {"devices"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_EQ(before.out.find("Journal waiting"), std::string::npos) << before.out;
    WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));
    const NotebookRun clean = Run(Panel(), "zelvo", {"/cfg", "/f", "cfg.vec"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::uint64_t requests = clean.counts.at("drm_dp_aux0").at("reads").get<std::uint64_t>() +
                                   clean.counts.at("drm_dp_aux0").at("writes").get<std::uint64_t>();
    const NotebookRun cut = Run(Panel({{"fail_errno", "EIO"}, {"fail_from", requests * 3 / 4}}),
                                "zelvo", {"/cfg", "/f", "cfg.vec"});
    ASSERT_EQ(cut.exitCode, kAuxFailed) << cut.err;

    const NotebookRun list = Run(Panel(), "tconctl", {"devices"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const auto line = list.out.find("Journal waiting       : /var/lib/tcon/");
    ASSERT_NE(line, std::string::npos) << list.out;
    const std::string told = list.out.substr(line, list.out.find('\n', line) - line);
    EXPECT_NE(told.find(" (left by zelvo, 0x000000-0x003FFF, panel 001b7e545137323531010100)"),
              std::string::npos)
        << told;
    EXPECT_TRUE(told.ends_with("): run tconctl recover")) << told;
    EXPECT_EQ(list.out.substr(0, line), before.out);
    EXPECT_EQ(list.counts, before.counts);
    EXPECT_EQ(list.counts.at("drm_dp_aux0").at("writes"), 0);
}

// The library answers with the runtime's result whose meaning in the runtime's header fits the
// kernel's error, and tconctl adds the kernel's own name for it.
TEST_F(ToolsOnTheKernelDevice, AFailedTransferIsNamedByWhatTheKernelSaid) {
    struct Case {
        const char* error;
        const char* result;  // as tconctl shows it
    };
    const Case cases[] = {
        {"EIO", "0x40000017 (CTL_RESULT_ERROR_KMD_CALL)"},
        {"EPROTO", "0x40000017 (CTL_RESULT_ERROR_KMD_CALL)"},
        {"ETIMEDOUT", "0x48000014 (CTL_RESULT_ERROR_AUX_TIMEOUT)"},
        {"EAGAIN", "0x48000013 (CTL_RESULT_ERROR_AUX_DEFER)"},
        {"EBUSY", "0x40000027 (CTL_RESULT_ERROR_DEVICE_UNAVAILABLE)"},
        {"ENODEV", "0x40000003 (CTL_RESULT_ERROR_DEVICE_LOST)"},
        {"EACCES", "0x40000006 (CTL_RESULT_ERROR_INSUFFICIENT_PERMISSIONS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const NotebookRun info =
            Run(Panel({{"fail_errno", c.error}, {"fail_from", 3}}), "tconctl", {"info"});
        EXPECT_EQ(info.exitCode, kAuxFailed);
        EXPECT_NE(info.err.find(std::string("; ctlAUXAccess returned ") + c.result +
                                ", the kernel answered " + c.error + " ("),
                  std::string::npos)
            << info.err;
        EXPECT_EQ(info.err.find("administrator prompt"), std::string::npos) << info.err;
        if (std::string(c.error) == "EACCES") {
            EXPECT_NE(info.err.find("run it as root (sudo)\n"), std::string::npos) << info.err;
        }
    }
}

// A device that answers slowly is waited for, not given up on.
TEST_F(ToolsOnTheKernelDevice, ASlowDeviceIsWaitedFor) {
    const NotebookRun run = Run(Panel({{"delay_us", 2000}}), "zelvo", {"/version", "/fw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testsupport::ReadFileText(File("fw_version.int")), "0x0120\r\n");
}

TEST_F(ToolsOnTheKernelDevice, TconctlHelpNamesTheInstalledLibrary) {
    const NotebookRun run = Run(Panel(), "tconctl", {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Control library: " +
                           Installed("lib/panel-firmware-tools/libControlLib.so").string() +
                           " (the kernel's DP AUX devices: a real panel)"),
              std::string::npos)
        << run.out;
}

// The records are checked as the runtime checks them, by the size in front, and a handle is
// only ever followed once it is found among the library's own.
TEST_F(ToolsOnTheKernelDevice, TheLibraryRefusesWrongRecordsAndHandles) {
    const NotebookRun run = RunPath(
        Panel(), RECORD_PROBE, {Installed("lib/panel-firmware-tools/libControlLib.so").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "init size 35 -> refused\n"
              "init size 40 -> refused\n"
              "init size 0 -> refused\n"
              "init size 36 -> ok\n"
              "devices count -> ok\n"
              "devices list -> ok\n"
              "outputs list -> ok\n"
              "outputs of a made-up adapter -> refused\n"
              "display properties -> ok type 1 attached 1 active 1 converter 0\n"
              "display properties size 199 -> refused\n"
              "display properties of a made-up output -> refused\n"
              "encoder properties -> ok type 1 internal 1\n"
              "encoder properties size 0 -> refused\n"
              "get self refresh -> 0x48000005\n"
              "set self refresh off -> 0x48000005\n"
              "get self refresh size 40 -> refused\n"
              "read 16 at 0x00000 -> ok\n"
              "aux size 175 -> refused\n"
              "read 133 bytes -> refused\n"
              "read past 0xFFFFF -> refused\n"
              "read 1 at 0xFFFFF -> ok\n"
              "read over I2C -> refused\n"
              "operation 3 -> refused\n"
              "branch device -> refused\n"
              "made-up output -> refused\n"
              "close -> ok\n"
              "read after close -> refused\n"
              "close again -> refused\n");
    // Nothing refused reached the device: one read of 16 bytes and one of 1.
    EXPECT_EQ(run.counts.at("drm_dp_aux0").at("reads"), 2);
    EXPECT_EQ(run.counts.at("drm_dp_aux0").at("writes"), 0);
}

// The kernel ends a write early after a signal or a failed transaction and says how many whole
// 16-byte chunks went out; the library sends the rest and fails only when nothing moves.
TEST_F(ToolsOnTheKernelDevice, AWriteThatTheKernelTookInPartIsFinished) {
    struct Case {
        int partialChunks;
        const char* write;
        const char* readBack;
        int writes;
    };
    for (const Case& c :
         {Case{1, "ok", "the same 48 bytes", 2}, Case{2, "ok", "the same 48 bytes", 2},
          Case{0, "refused", "other bytes", 1}}) {
        SCOPED_TRACE(c.partialChunks);
        const nlohmann::json devices = {Device("drm_dp_aux0", "card0-eDP-1",
                                               {{"fail_errno", "EIO"},
                                                {"fail_from", 1},
                                                {"fail_count", 1},
                                                {"partial_chunks", c.partialChunks}})};
        const NotebookRun run =
            RunPath(devices, RECORD_PROBE,
                    {Installed("lib/panel-firmware-tools/libControlLib.so").string(), "write"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("write 48 at 0x30000 -> ") + c.write + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(std::string("read back ") + c.readBack + "\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.counts.at("drm_dp_aux0").at("writes"), c.writes);
    }
}

// The driver writes the panel's DPCD itself (link training, the HDR backlight's 0x354, which is
// our item window). Whatever such a write does to an update, the update never reports success
// over a flash that differs from the image.
TEST_F(ToolsOnTheKernelDevice, AForeignWriteNeverEndsInSuccessOverADifferentFlash) {
    const Bytes config = ConfigImage(0x400, 0x07, 0x08);
    WriteVec(File("cfg.vec"), config);
    struct Foreign {
        const char* what;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    const Foreign writes[] = {{"item window", 0x354, {16, 39, 0, 0}},
                              {"command window", 0x40A6, {0x09, 0, 0, 0, 0x10, 0, 0x81}},
                              {"data window", 0x40B1, {0xDE, 0xAD, 0xBE, 0xEF}}};
    for (const Foreign& foreign : writes) {
        for (const int after : {40, 400, 1500}) {
            SCOPED_TRACE(std::string(foreign.what) + " after " + std::to_string(after));
            factory = PanelFlash(0x0120, 0x0102);
            const NotebookRun run = Run(Panel({{"foreign_writes",
                                                {{{"after", after},
                                                  {"address", foreign.address},
                                                  {"bytes", foreign.bytes}}}}}),
                                        "zelvo", {"/cfg", "/f", "cfg.vec"});
            if (run.exitCode == 0) {
                EXPECT_EQ(Slice(Flash("panel"), 0x0000, 0x4000), Filled(config, 0x4000));
            }
        }
    }
}

// A second program on the notebook while an update runs is turned away by the machine's lock
// before it sends anything, and the update ends as if it had been alone.
TEST_F(ToolsOnTheKernelDevice, ASecondProgramIsTurnedAwayWhileAnUpdateRuns) {
    const Bytes config = ConfigImage(0x400, 0x07, 0x08);
    WriteVec(File("cfg.vec"), config);
    // The lock file appears when the first program takes the panel's lock (the namespace's
    // /run/lock is fresh).
    const std::string script = "'" + Installed("bin/zelvo").string() + "' /cfg /f cfg.vec & " +
                               "for i in $(seq 200); do [ -e /run/lock/tcon/tcon-panel.lock ] && "
                               "break; sleep 0.05; done; " +
                               "'" + Installed("bin/tconctl").string() +
                               "' info; echo \"second $?\"; " + "wait $!; echo \"first $?\"";
    const NotebookRun run = RunPath(Panel(), "/bin/sh", {"-c", script});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "second 5\nfirst 0\n");
    EXPECT_EQ(run.err,
              "tconctl: the panel is in use by another program (zelvo, tavik or tconctl); nothing "
              "was sent to it\n");
    EXPECT_EQ(Slice(Flash("panel"), 0x0000, 0x4000), Filled(config, 0x4000));
}

// --- Which device is used --------------------------------------------------------------------

class PanelChoice : public NotebookTest {};

// Two eDP connectors, the second one's screen off, and an external monitor: the lit panel is the
// one written; the other keeps its flash and the monitor's device is never even opened.
TEST_F(PanelChoice, TheLitEdpPanelIsUsedAndAnExternalMonitorNeverOpened) {
    const Bytes flash = PanelFlash(0x0120, 0x0102);
    const nlohmann::json devices = {
        Device("drm_dp_aux0", "card0-DP-1", {{"status", "connected"}}),
        Device("drm_dp_aux1", "card0-eDP-2",
               {{"panel", MakePanel("second", flash).string()}, {"dpms", "Off"}}),
        Device("drm_dp_aux2", "card0-eDP-1", {{"panel", MakePanel("first", flash).string()}})};
    WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));

    const NotebookRun update = Run(devices, "zelvo", {"/cfg", "/f", "cfg.vec"});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(Slice(Flash("first"), 0, 0x300), ConfigImage(0x300, 0x07, 0x08));
    EXPECT_EQ(Flash("second"), flash);
    EXPECT_EQ(Opens(update, "drm_dp_aux0"), 0u);
    // The screen that is off may be self-refreshing: its PSR status alone is read.
    EXPECT_LE(update.counts.at("drm_dp_aux1").at("reads"), 1);
    EXPECT_EQ(update.counts.at("drm_dp_aux1").at("writes"), 0);

    const NotebookRun list = Run(devices, "tconctl", {"devices"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::string table =
        "Control library: " + Installed("lib/panel-firmware-tools/libControlLib.so").string() +
        "\n"
        "DEVICE            CARD   CONNECTOR  STATUS     ENABLED  DPMS  PSR  REPLAY  NAME     "
        "        USE\n"
        "/dev/drm_dp_aux0  card0  DP-1       connected  enabled  On    -    -       AUX "
        "drm_dp_aux0  never used: not an eDP connector\n"
        "/dev/drm_dp_aux1  card0  eDP-2      connected  enabled  Off   -    -       AUX "
        "drm_dp_aux1  not used: the panel is off\n"
        "/dev/drm_dp_aux2  card0  eDP-1      connected  enabled  On    off  off     AUX "
        "drm_dp_aux2  panel\n";
    // Below the devices, the state that the update replaced, kept for a rollback.
    EXPECT_EQ(list.out.substr(0, table.size()), table);
    EXPECT_EQ(list.out.substr(table.size()).rfind("Previous state        : /var/lib/tcon/", 0), 0u)
        << list.out;
    EXPECT_NE(list.out.find(" (0x000000-0x003FFF, configuration 0x0102, kept by zelvo at "),
              std::string::npos)
        << list.out;
    EXPECT_EQ(Opens(list, "drm_dp_aux0"), 0u);
}

// Drivers that have the DRM core's self-refresh helper take a lit panel into self refresh by
// turning its pipe off, which the core reports as dpms "Off" (drm_self_refresh_helper.c,
// drm_atomic_helper.c): such a panel, whose sink says it self-refreshes (DPCD 0x2008), is lit
// and is used; one whose sink says it does not is off, and is left alone.
TEST_F(PanelChoice, APanelInTheHelpersSelfRefreshIsLitAndAnOffOneIsNot) {
    struct Case {
        const char* what;
        int psrStatus;  // DP_PSR_STATUS's sink state
        bool lit;
    };
    const Case cases[] = {
        {"displaying from its own frame buffer", 2, true},
        {"resynchronising", 4, true},
        {"inactive", 0, false},
        {"in an internal error", 7, false},
    };
    const Bytes flash = PanelFlash(0x0120, 0x0102);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json devices = {Device("drm_dp_aux0", "card0-eDP-1",
                                               {{"panel", MakePanel("panel", flash).string()},
                                                {"dpms", "Off"},
                                                {"dpcd", {{"0x2008", c.psrStatus}}}})};
        const NotebookRun info = Run(devices, "tconctl", {"info"});
        if (c.lit) {
            EXPECT_EQ(info.exitCode, 0) << info.err;
            EXPECT_NE(info.out.find("Firmware version      : 0x0120\n"), std::string::npos)
                << info.out;
        } else {
            EXPECT_EQ(info.exitCode, 5);
            EXPECT_NE(info.err.find("the panel is off (enabled, dpms Off)"), std::string::npos)
                << info.err;
            EXPECT_EQ(info.counts.at("drm_dp_aux0").at("writes"), 0);
        }
    }
}

// Two lit eDP panels cannot be told apart: the update takes neither, and says why.
TEST_F(PanelChoice, TwoLitEdpPanelsAreNeitherWritten) {
    const Bytes flash = PanelFlash(0x0120, 0x0102);
    const nlohmann::json devices = {
        Device("drm_dp_aux0", "card0-eDP-1", {{"panel", MakePanel("first", flash).string()}}),
        Device("drm_dp_aux1", "card0-eDP-2", {{"panel", MakePanel("second", flash).string()}})};
    WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));

    const NotebookRun update = Run(devices, "zelvo", {"/cfg", "/f", "cfg.vec"});
    EXPECT_EQ(update.exitCode, 5);
    EXPECT_EQ(Flash("first"), flash);
    EXPECT_EQ(Flash("second"), flash);
    for (const char* node : {"drm_dp_aux0", "drm_dp_aux1"}) {
        EXPECT_EQ(update.counts.at(node).at("writes"), 0) << node;
    }

    const NotebookRun info = Run(devices, "tconctl", {"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("2 eDP panels are lit"), std::string::npos) << info.err;
}

// A hybrid-graphics notebook shows its panel on both GPUs, and i915 calls an eDP connector
// "connected" whether or not it drives it: the panel that is enabled and powered is the one used,
// on whichever card and connector it is, and the other is never written.
TEST_F(PanelChoice, ThePanelThatIsEnabledAndOnIsUsed) {
    struct Idle {
        const char* what;
        nlohmann::json keys;  // of the idle panel, on the first card
        const char* litConnector;
    };
    const Idle cases[] = {
        {"disconnected", {{"status", "disconnected"}}, "card1-eDP-1"},
        {"connected but disabled", {{"enabled", "disabled"}, {"dpms", "Off"}}, "card1-eDP-1"},
        {"enabled but off", {{"dpms", "Off"}}, "card1-eDP-1"},
        {"enabled but off, same card", {{"dpms", "Off"}}, "card0-eDP-2"}};
    for (const Idle& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes flash = PanelFlash(0x0120, 0x0102);
        nlohmann::json idle = {{"panel", MakePanel("idle", flash).string()}};
        idle.update(c.keys);
        const nlohmann::json devices = {
            Device("drm_dp_aux0", "card0-eDP-1", idle),
            Device("drm_dp_aux1", c.litConnector, {{"panel", MakePanel("lit", flash).string()}})};
        WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));

        const NotebookRun update = Run(devices, "zelvo", {"/cfg", "/f", "cfg.vec"});
        ASSERT_EQ(update.exitCode, 0) << update.err;
        EXPECT_EQ(Slice(Flash("lit"), 0, 0x300), ConfigImage(0x300, 0x07, 0x08));
        EXPECT_EQ(Flash("idle"), flash);
        // An enabled panel whose connector is off may be self-refreshing: its PSR status is read,
        // and nothing else reaches it.
        EXPECT_EQ(update.counts.at("drm_dp_aux0").at("writes"), 0);
        EXPECT_LE(update.counts.at("drm_dp_aux0").at("reads"), 1);
    }
}

// Where the kernel puts the device: below the connector, in a glue folder below the GPU or an
// eDP bridge, or with no parent at all. Off the connector, the connector's ddc adapter, named
// after the channel, ties the two; the panel is found and updated in each case.
TEST_F(PanelChoice, TheDeviceIsFoundWhereverTheDriverRegistersIt) {
    for (const char* parent : {"connector", "gpu", "bridge", "virtual"}) {
        SCOPED_TRACE(parent);
        const Bytes flash = PanelFlash(0x0120, 0x0102);
        const nlohmann::json devices = {
            Device(
                "drm_dp_aux0", "card0-DP-1",
                {{"parent", parent}, {"name", "AUX B/DDI B/PHY B"}, {"ddc", "AUX B/DDI B/PHY B"}}),
            Device("drm_dp_aux1", "card0-eDP-1",
                   {{"parent", parent},
                    {"name", "AUX A/DDI A/PHY A"},
                    {"ddc", "AUX A/DDI A/PHY A"},
                    {"panel", MakePanel("panel", flash).string()}})};
        WriteVec(File("cfg.vec"), ConfigImage(0x300, 0x07, 0x08));
        const NotebookRun update = Run(devices, "zelvo", {"/cfg", "/f", "cfg.vec"});
        ASSERT_EQ(update.exitCode, 0) << update.err;
        EXPECT_EQ(Slice(Flash("panel"), 0, 0x300), ConfigImage(0x300, 0x07, 0x08));
        EXPECT_EQ(Opens(update, "drm_dp_aux0"), 0u);
    }
}

// A channel name that is not UTF-8 is shown escaped, and the panel's own self refresh
// configuration is read from it, never written.
TEST_F(PanelChoice, TconctlDevicesShowsOddNamesEscapedAndThePanelsSelfRefresh) {
    const nlohmann::json devices = {
        Device("drm_dp_aux0", "card0-DP-1", {{"name_bytes", {68, 80, 32, 0xFF, 0xC3, 9}}}),
        Device("drm_dp_aux1", "card0-eDP-1",
               {{"name", "AUX A \u00e9"},
                {"dpcd", {{"0x170", 0x05}, {"0x1B0", 0x02}}},
                {"panel", MakePanel("panel", PanelFlash(0x0120, 0x0102)).string()}})};
    const NotebookRun list = Run(devices, "tconctl", {"devices"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("DP \\xFF\\xC3\\x09  never used"), std::string::npos) << list.out;
    const auto row = list.out.find(
        "/dev/drm_dp_aux1  card0  eDP-1      connected  enabled  On    on "
        "  off     AUX A \u00e9 ");
    ASSERT_NE(row, std::string::npos) << list.out;
    EXPECT_EQ(list.out.substr(list.out.find('\n', row) - 5), "panel\n");
    EXPECT_EQ(list.counts.at("drm_dp_aux1").at("writes"), 0);

    const NotebookRun info = Run(devices, "tconctl", {"info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("PSR set in the panel  : on\nReplay set in panel   : off\n"),
              std::string::npos)
        << info.out;
}

// --- When no panel can be reached --------------------------------------------------------------

struct Unreachable {
    const char* what;
    nlohmann::json layout;  // beside the devices
    nlohmann::json devices;
    const char* line;  // what tconctl says, whole
};

class NoPanel : public NotebookTest, public ::testing::WithParamInterface<Unreachable> {};

// Each ends every program with its documented "AUX layer could not be opened", and tconctl with
// one line saying why, never with a panel that seemed not to answer.
TEST_P(NoPanel, ProgramsEndAsUnopenedAndTconctlSaysWhy) {
    const Unreachable& c = GetParam();
    nlohmann::json devices = c.devices;
    for (auto& device : devices) {
        if (device.value("panel", false)) {
            device["panel"] =
                MakePanel(device.at("node").get<std::string>(), PanelFlash(0x0120, 0x0102))
                    .string();
        }
    }
    const NotebookRun info = Run(devices, "tconctl", {"info"}, c.layout);
    EXPECT_EQ(info.exitCode, kAuxFailed);
    EXPECT_EQ(info.err, std::string("tconctl: ") + c.line + "\n");
    EXPECT_EQ(info.out, "");

    platform::SetEnv("ZELVO_LOG", File("zelvo.log").string());
    const NotebookRun version = Run(devices, "zelvo", {"/version"}, c.layout);
    platform::UnsetEnv("ZELVO_LOG");
    EXPECT_EQ(version.exitCode, kAuxFailed) << version.err;
    EXPECT_FALSE(fs::exists(File("version.int")));
    // The same cause in the same words as tconctl's, not a GPU that no runtime serves.
    const std::string log = testsupport::ReadFileText(File("zelvo.log"));
    EXPECT_NE(log.find(std::string(" [Error] Panel : ") + c.line + "\n"), std::string::npos) << log;
    for (const auto& [node, counts] : version.counts.items()) {
        // Reads alone: the self-refresh state that the device report shows, which zelvo's words
        // for an unreachable panel come from.
        EXPECT_EQ(counts.at("writes"), 0) << node;
    }

    // Without a terminal its window is seen by nobody, so it ends at once rather than wait for a
    // close that never comes; a close after a minute would show as another code.
    nlohmann::json closing = c.layout;
    closing["close_after_ms"] = 60000;
    const NotebookRun rework = Run(devices, "tavik", {}, closing);
    EXPECT_EQ(rework.exitCode, kReworkNobodyToClose) << rework.err;
    EXPECT_NE(rework.err.find(std::string("Tavik: the GPU AUX layer did not open: ") + c.line +
                              "; nothing was done\n"),
              std::string::npos)
        << rework.err;
    EXPECT_FALSE(fs::exists(File("Update.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPanel,
    ::testing::Values(
        Unreachable{"no kernel option",
                    {{"interface", false}},
                    nlohmann::json::array(),
                    "the kernel offers no DP AUX devices: /sys/class/drm_dp_aux_dev is missing "
                    "(it needs CONFIG_DRM_DISPLAY_DP_AUX_CHARDEV, named CONFIG_DRM_DP_AUX_CHARDEV "
                    "before 2024, and a loaded graphics driver)"},
        Unreachable{"no eDP connector",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"}, {"connector", "card0-DP-1"}},
                     {{"node", "drm_dp_aux1"}, {"connector", ""}}},
                    "no eDP connector has a DP AUX device (2 DP AUX device(s), none of them a "
                    "notebook panel's): there is no panel to reach; see tconctl devices"},
        Unreachable{"no permission",
                    {{"user", "nobody"}},
                    {{{"node", "drm_dp_aux0"}, {"connector", "card0-eDP-1"}, {"panel", true}}},
                    "/dev/drm_dp_aux0 (card0-eDP-1): no permission to read and write it "
                    "(Permission denied (EACCES)); the DP AUX devices belong to root: run the "
                    "tool as root"},
        Unreachable{"device gone",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"panel", true},
                      {"node_missing", true}}},
                    "opening /dev/drm_dp_aux0 (card0-eDP-1) failed: No such file or directory "
                    "(ENOENT)"},
        Unreachable{"panel off",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"dpms", "Off"},
                      {"panel", true}}},
                    "/dev/drm_dp_aux0 (card0-eDP-1): the panel is off (enabled, dpms Off); turn "
                    "the screen on and keep it from blanking until the tool ends"},
        Unreachable{"panel disabled",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"enabled", "disabled"},
                      {"panel", true}}},
                    "/dev/drm_dp_aux0 (card0-eDP-1): the panel is off (disabled, dpms Off); turn "
                    "the screen on and keep it from blanking until the tool ends"},
        Unreachable{"no parent and no ddc",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "virtual"},
                      {"panel", true}}},
                    "card0-eDP-1 exists, but no DP AUX device is tied to it (the driver registers "
                    "its channel without the connector)"},
        Unreachable{"ddc name on two channels",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"parent", "virtual"},
                      {"name", "DPDDC-A"},
                      {"ddc", "DPDDC-A"},
                      {"panel", true}},
                     {{"node", "drm_dp_aux1"}, {"parent", "virtual"}, {"name", "DPDDC-A"}}},
                    "card0-eDP-1 exists, but no DP AUX device is tied to it (the driver registers "
                    "its channel without the connector)"},
        Unreachable{"node of another device",
                    nlohmann::json::object(),
                    {{{"node", "drm_dp_aux0"},
                      {"connector", "card0-eDP-1"},
                      {"node_dev", "237:1"},
                      {"panel", true}}},
                    "/dev/drm_dp_aux0 (card0-eDP-1): /dev/drm_dp_aux0 is device 237:1, not 237:0 "
                    "that sysfs names (its devices changed while we looked); run the tool again"}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace

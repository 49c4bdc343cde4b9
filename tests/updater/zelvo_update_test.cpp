// Full passes of the updater against the simulated panel: flash contents, run log, exit codes.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "built_program.h"
#include "notebook_layouts.h"
#include "zelvo_run.h"

namespace {

// The run log names the program as it was started.
std::string ProgramPath() {
    return ZelvoProgram().string();
}

std::vector<std::string> Repeat(const char* format, std::uint32_t base, int count) {
    std::vector<std::string> lines;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, format, base + 0x1000u * static_cast<unsigned>(i));
        lines.push_back(line);
    }
    return lines;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(ZelvoRunTest, ConfigurationUpdateLiftsProtectionWritesFourSectorsAndRestoresIt) {
    UsePanel({{"status_reg1", 0x9C}});
    const auto image = ConfigImage(0x300, 0x07, 0x08);
    WriteVec("cfg.vec", image);

    ASSERT_EQ(Zelvo({"/cfg", "/f", "cfg.vec"}), 0);

    // The image and the buffer's 0xFF fill up to four sectors; nothing beyond.
    std::vector<std::uint8_t> expected(0x4000, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_EQ(Flash(0x0000, 0x4000), expected);
    EXPECT_EQ(Flash(0x4000, 0xC000),
              std::vector<std::uint8_t>(factoryFlash.begin() + 0x4000, factoryFlash.end()));
    EXPECT_EQ(PanelFile()["status_reg1"], 0x9C);
    const auto trace = panel->TraceLines();
    const auto lifted = std::find(trace.begin(), trace.end(), "W 040B1 2 80 02 ok");
    ASSERT_NE(lifted, trace.end());
    EXPECT_NE(std::find(lifted, trace.end(), "W 040B1 2 9C 02 ok"), trace.end());

    std::vector<std::string> log = {
        " ==[START]=========================", " Tool Version : 0.0.6",
        " CmdLine : " + ProgramPath() + " /cfg /f cfg.vec",
        " Call ParseCommand, ret_value = 0, cmd = 0x1201", " Call Init, ret_value = 0",
        " Call LoadVecFile(vec_cfg), ret_value = 0", " return code : ERR_NO", " Call UpdateFlash",
        " Call CheckReworkMode", " Read status register-1.", " Read status register-2.", " 9C, 02",
        " Write Status register.",
        // The lift read back: a chip that ignored it stops here.
        " Read status register-1.", " Read status register-2.", " Erase flash."};
    Append(log, Repeat(" [Flash erase] Addr : 0x%08X", 0, 4));
    log.push_back(" Write flash.");
    Append(log, Repeat(" [Flash write] Addr : 0x%08X", 0, 4));
    log.push_back(" Read flash.");
    Append(log, Repeat(" [Flash verify] Addr : 0x%08X", 0, 4));
    Append(log, {" Write Status register.", " Read status register-1.", " [result] : Passed.",
                 " Call ExitInstance, ret_value = 0", " ==[END]=========================", ""});
    EXPECT_EQ(LogLines(), log);
}

// A pass that fails after lifting the protection puts it back before it ends. Left lifted, the
// panel would stay unprotected for good: the next run saves the lifted pair and restores that.
TEST_F(ZelvoRunTest, AFailedUpdatePutsBackTheProtectionItLifted) {
    // Before the lift the update reads the sink identification, the firmware version's sector and
    // the four sectors it backs up, each sector 16 pages of 19 calls.
    constexpr int kBackupCalls = 1 + 5 * 16 * 19;
    for (const int failingCall : {kBackupCalls + 300, kBackupCalls + 1000,
                                  kBackupCalls + 2000}) {  // erasing, writing, reading back
        SCOPED_TRACE(failingCall);
        UsePanel({{"status_reg1", 0x9C}, {"fail_aux_at", failingCall}, {"fail_aux_count", 1}});
        WriteVec("cfg.vec", ConfigImage(0x300, 0x07, 0x08));

        EXPECT_EQ(Zelvo({"/cfg", "/f", "cfg.vec"}), 5);
        const auto trace = panel->TraceLines();
        const auto lifted = std::find(trace.begin(), trace.end(), "W 040B1 2 80 02 ok");
        const auto failed = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
            return line.ends_with(" fail");
        });
        ASSERT_LT(lifted, failed) << "the fault came before the lift";
        EXPECT_NE(std::find(failed, trace.end(), "W 040B1 2 9C 02 ok"), trace.end());
        EXPECT_EQ(PanelFile()["status_reg1"], 0x9C);

        // The next run finds the protection set, lifts it and puts it back.
        nlohmann::json clean = PanelFile();
        clean.erase("fail_aux_at");
        clean.erase("fail_aux_count");
        std::ofstream(panel->path()) << clean.dump(2);
        EXPECT_EQ(Zelvo({"/cfg", "/f", "cfg.vec"}), 0);
        EXPECT_EQ(PanelFile()["status_reg1"], 0x9C);
    }
}

TEST_F(ZelvoRunTest, CodeUpdateWritesTheImagesSectorsAndThePanelThenReportsItsVersion) {
    UsePanel();
    const auto image = CodeImage(0x6006, 0x0140);
    WriteVec("code.vec", image);

    ASSERT_EQ(Zelvo({"/f", "code.vec"}), 0);

    auto expected = image;
    expected.resize(0x7000, 0xFF);  // seven sectors: the last one's rest is the 0xFF fill
    EXPECT_EQ(Flash(0x4000, 0x7000), expected);
    EXPECT_EQ(Flash(0x0000, 0x4000),
              std::vector<std::uint8_t>(factoryFlash.begin(), factoryFlash.begin() + 0x4000));
    EXPECT_EQ(Flash(0xB000, 0x5000),
              std::vector<std::uint8_t>(factoryFlash.begin() + 0xB000, factoryFlash.end()));
    // No protection bit was set, so no status register was written at all.
    const auto log = LogLines();
    EXPECT_FALSE(Contains(log, " Write Status register."));
    EXPECT_TRUE(Contains(log, " [Flash verify] Addr : 0x0000A000"));
    EXPECT_FALSE(Contains(log, " [Flash verify] Addr : 0x0000B000"));

    // The firmware reports the new version from the next power-on.
    ASSERT_EQ(Zelvo({"/version", "/fw"}), 0);
    EXPECT_EQ(FileText("fw_version.int"), "0x0140\r\n");
}

// A code image saved by an editor as UTF-8 with a byte-order mark is the same image; saved as
// UTF-16, or with a second mark that would load as a record of 0x00, it is no image file, and the
// pass ends before it touches the panel.
TEST_F(ZelvoRunTest, ImageSavedWithAByteOrderMarkLoadsAndOneSavedAsUtf16IsRefused) {
    UsePanel();
    const auto image = CodeImage(0x7000, 0x0140);
    const auto text = [&] {
        std::ifstream in(WriteVec("code.vec", image), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::string utf16 = "\xFF\xFE";
    for (const char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    std::ofstream(panel->folder() / "utf16.vec", std::ios::binary) << utf16;
    std::ofstream(panel->folder() / "marked.vec", std::ios::binary) << "\xEF\xBB\xBF" << text;
    std::ofstream(panel->folder() / "twice.vec", std::ios::binary)
        << "\xEF\xBB\xBF\xEF\xBB\xBF" << text;

    EXPECT_EQ(Zelvo({"/f", "utf16.vec"}), 2);
    EXPECT_EQ(Zelvo({"/f", "twice.vec"}), 2);
    EXPECT_TRUE(panel->TraceLines().empty());
    EXPECT_EQ(Flash(0x4000, 0x7000), std::vector<std::uint8_t>(factoryFlash.begin() + 0x4000,
                                                               factoryFlash.begin() + 0xB000));

    ASSERT_EQ(Zelvo({"/f", "marked.vec"}), 0);
    EXPECT_EQ(Flash(0x4000, 0x7000), image);
}

TEST_F(ZelvoRunTest, PanelOutsideReworkModeIsPreparedFirst) {
    UsePanel({{"rework_mode", false}, {"rework_ack_attempt", 2}});
    WriteVec("code.vec", CodeImage(0x7001, 0x0140));

    ASSERT_EQ(Zelvo({"/f", "code.vec"}), 0);
    const auto log = LogLines();
    const auto check = std::find(log.begin(), log.end(), " Call CheckReworkMode");
    ASSERT_NE(check, log.end());
    EXPECT_EQ(
        std::vector<std::string>(check, check + 5),
        (std::vector<std::string>{" Call CheckReworkMode", " Call TurnOffSP", " Call SetReworkMode",
                                  " Call MarkReworkMode", " Read status register-1."}));
    EXPECT_EQ(Flash(0x4000, 0x7001), CodeImage(0x7001, 0x0140));
}

TEST_F(ZelvoRunTest, UnacknowledgedReworkModeEndsWithItsOwnCode) {
    UsePanel({{"rework_mode", false}, {"rework_ack_attempt", 0}});
    WriteVec("code.vec", CodeImage(0x7001, 0x0140));

    EXPECT_EQ(Zelvo({"/f", "code.vec"}), 11);
    const auto log = LogLines();
    EXPECT_TRUE(Contains(log, " Call SetReworkMode"));
    EXPECT_TRUE(Contains(log, " Error : return code(7 - 0)"));
    EXPECT_FALSE(Contains(log, " Call MarkReworkMode"));
    EXPECT_EQ(Flash(0x4000, 0x2000), std::vector<std::uint8_t>(factoryFlash.begin() + 0x4000,
                                                               factoryFlash.begin() + 0x6000));
}

TEST_F(ZelvoRunTest, FailedTransferIsLoggedWithTheLayersCodeAndBecomesTheExitCode) {
    // The first erase's frame, found in a clean run: before it come the rework-mode query, the
    // status registers, what tells the panel apart (its EDID included) and the sectors backed up.
    UsePanel();
    WriteVec("code.vec", CodeImage(0x7001, 0x0140));
    ASSERT_EQ(Zelvo({"/f", "code.vec"}), 0);
    const auto clean = panel->TraceLines();
    const auto firstErase = std::find_if(clean.begin(), clean.end(), [](const std::string& line) {
        return line.starts_with("W 040A6 7 09 ");
    });
    ASSERT_NE(firstErase, clean.end());
    UsePanel({{"fail_aux_at", firstErase - clean.begin() + 1}, {"fail_aux_count", 1}});
    WriteVec("code.vec", CodeImage(0x7001, 0x0140));

    EXPECT_EQ(Zelvo({"/f", "code.vec"}), 5);
    const auto log = LogLines();
    const auto erase = std::find(log.begin(), log.end(), " Erase flash.");
    ASSERT_NE(erase, log.end());
    EXPECT_EQ(std::vector<std::string>(erase, log.end()),
              (std::vector<std::string>{" Erase flash.", " [Flash erase] Addr : 0x00004000",
                                        " Error(glib) : return code(6 - 0)",
                                        " [Reason] : an AUX transfer to the panel failed (the "
                                        "link, or the graphics runtime, refused it)",
                                        " [Put back] : the panel holds what it held before, "
                                        "sectors 0x004000-0x00BFFF.",
                                        " Call ExitInstance, ret_value = 5",
                                        " ==[END]=========================", ""}));
    EXPECT_EQ(Flash(0x4000, 0x2000), std::vector<std::uint8_t>(factoryFlash.begin() + 0x4000,
                                                               factoryFlash.begin() + 0x6000));
}

TEST_F(ZelvoRunTest, InvalidCommandLineOpensNothing) {
    UsePanel();
    EXPECT_EQ(Zelvo({}), 1);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  " ==[START]=========================", " Tool Version : 0.0.6",
                  " Call ParseCommand, ret_value = 1, cmd = 0x0000",
                  " [Error] Cmd : Invalid_parameter", " return code : ERROR(1)",
                  " Call ExitInstance, ret_value = 1", " ==[END]=========================", ""}));

    EXPECT_EQ(Zelvo({"/f"}), 1);
    EXPECT_EQ(LogLines()[2], " CmdLine : " + ProgramPath() + " /f");
    EXPECT_TRUE(panel->TraceLines().empty());
}

// A file name can hold any character but NUL; written into the run log as it is, a line feed in
// it would end the line and let the rest pose as a line of the updater's own.
TEST_F(ZelvoRunTest, ControlCharactersOfTheCommandLineAreWrittenEscaped) {
    UsePanel();
    EXPECT_EQ(Zelvo({"/f", "a\n ==[END]=========================\n\t.vec"}), 2);
    const auto log = LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], " CmdLine : " + ProgramPath() +
                          " /f \"a\\x0A ==[END]=========================\\x0A\\x09.vec\"");
    EXPECT_EQ(std::count(log.begin(), log.end(), " ==[END]========================="), 1);
}

TEST_F(ZelvoRunTest, ExitCodes) {
    struct Case {
        const char* name;
        nlohmann::json panelKeys;
        std::vector<std::string> arguments;
        int exitCode;
    };
    auto stuck = nlohmann::json::array({{{"address", 0x4100}, {"mask", 0xFF}}});
    const std::vector<Case> cases = {
        {"no arguments", {}, {}, 1},
        {"five arguments", {}, {"/version", "/cfg", "/fw", "/x", "/y"}, 1},
        {"file without name", {}, {"/f"}, 1},
        {"name without file", {}, {"code.vec"}, 1},
        {"nothing to do", {}, {"/cfg"}, 1},
        {"library fails to start", {{"fail_init", "init"}}, {"/f", "code.vec"}, 5},
        {"no output", {{"adapters", nlohmann::json::array({0})}}, {"/version"}, 5},
        {"missing image", {}, {"/f", "missing.vec"}, 2},
        {"unsigned configuration", {}, {"/cfg", "/f", "code.vec"}, 10},
        {"configuration too long", {}, {"/cfg", "/f", "big.vec"}, 4},
        {"code shorter than its header", {}, {"/f", "short.vec"}, 4},
        {"TCON stays busy", {{"busy_reads", {{"status_read", 500}}}}, {"/f", "code.vec"}, 7},
        {"read back differs", {{"stuck_bits", stuck}}, {"/f", "code.vec"}, 12},
        {"version read fails", {{"fail_aux_at", 3}}, {"/version", "/cfg"}, 5},
        {"reads answered in halves", {{"aux_read_limit", 8}}, {"/f", "code.vec"}, 0},
        {"reads answered with nothing", {{"aux_read_limit", 0}}, {"/version"}, 5},
        {"clean version check", {}, {"/version"}, 0},
        {"clean update", {}, {"/f", "code.vec"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel(c.panelKeys);
        WriteVec("code.vec", CodeImage(0x7008, 0x0140));
        WriteVec("big.vec", ConfigImage(16384, 1, 2));
        auto truncated = CodeImage(300, 0x0140);
        truncated.resize(200);
        WriteVec("short.vec", truncated);
        EXPECT_EQ(Zelvo(c.arguments), c.exitCode);
        const auto log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), " ==[START]=========================");
        EXPECT_EQ(log[log.size() - 2], " ==[END]=========================");
    }
}

}  // namespace

namespace {

// On every layout the updater talks to the panel and to nothing else; where the panel cannot be
// told apart, it talks to nothing at all.
TEST_F(ZelvoRunTest, OnANotebookOnlyThePanelIsTalkedTo) {
    for (const auto& layout : testsupport::NotebookLayouts()) {
        SCOPED_TRACE(layout.name);
        UsePanel(testsupport::LayoutKeys(layout));
        WriteVec("cfg.vec", ConfigImage(0x300, 0x07, 0x08));
        EXPECT_EQ(Zelvo({"/version"}), layout.panelFound ? 0 : 5);
        EXPECT_EQ(Zelvo({"/cfg", "/f", "cfg.vec"}), layout.panelFound ? 0 : 5);
        const auto trace = panel->TraceLines();
        EXPECT_EQ(trace.empty(), !layout.panelFound);
        EXPECT_EQ(testsupport::CallsElsewhere(trace), std::vector<std::string>{});
    }
}

// The update works with the panel's self refresh off, and leaves it on again whatever the end.
TEST_F(ZelvoRunTest, PanelSelfRefreshIsOnAgainAfterAnUpdate) {
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"passes", {{"psr", true}}},
        {"fails", {{"psr", true}, {"fail_aux_at", 40}}},
    };
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        UsePanel(keys);
        WriteVec("cfg.vec", ConfigImage(0x300, 0x07, 0x08));
        const int exitCode = Zelvo({"/cfg", "/f", "cfg.vec"});
        EXPECT_EQ(exitCode == 0, std::string(name) == "passes") << exitCode;
        EXPECT_EQ(PanelFile()["psr"], true);
    }
}

}  // namespace

namespace {

// The notebook stays on after an update: the next program finds the TCON in the rework mode the
// update left it in when the panel is warm, and out of it when each program powers a cold one on.
TEST_F(ZelvoRunTest, TconctlAfterAnUpdateFindsWhatAWarmPanelKept) {
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        UsePanel({{"rework_mode", false}, {"warm", warm}});
        WriteVec("code.vec", CodeImage(0x6006, 0x0140));
        ASSERT_EQ(Zelvo({"/f", "code.vec"}), 0);
        const auto info = testsupport::RunBuiltProgram("tconctl", {"info"}, panel->folder());
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("Rework mode           : ") + (warm ? "yes" : "no")),
                  std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("Firmware version      : 0x0140\n"), std::string::npos) << info.out;
    }
}

}  // namespace

// The programs on notebooks whose panel hangs off AMD graphics, reached through AMD's display
// library, alone or beside Intel's control library: every program reaches the panel through the
// runtime that lists it, never writes to another display, and pauses the panel's low-power
// features for exactly as long as it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "built_program.h"
#include "notebook_layouts.h"
#include "platform/environment.h"
#include "platform/module.h"
#include "platform/process.h"
#include "zelvo_run.h"

namespace {

namespace fs = std::filesystem;

const int kAmdNotebookAnchor = 0;

const char* const kPaused = "firmware-update mode: paused";
const char* const kResumed = "firmware-update mode: resumed";

// No Intel GPU, and one AMD GPU with these displays.
nlohmann::json AmdOnly(nlohmann::json displays = nlohmann::json::array({"panel"}),
                       nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json amd = {{"adapters", nlohmann::json::array({displays})}};
    amd.update(extra);
    return {{"adapters", nlohmann::json::array()}, {"amd", amd}};
}

bool StartsWith(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}

class AmdNotebookTest : public ZelvoRunTest {
  protected:
    testsupport::ProgramOutcome Tconctl(const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram("tconctl", arguments, panel->folder());
    }

    int Tavik() const {
        return platform::RunProcess(
            platform::ModuleDirectory(&kAmdNotebookAnchor) / platform::ProgramFileName("tavik"), {},
            panel->folder() / "tavik-out.txt", panel->folder() / "tavik-err.txt");
    }

    void ClearTrace() const { fs::remove(panel->folder() / "trace.txt"); }

    // Each run pauses the low-power features before its first transaction and resumes them after
    // its last, once.
    void ExpectPausedAroundEveryTransaction() const {
        const auto trace = panel->TraceLines();
        ASSERT_GE(trace.size(), 3u);
        EXPECT_TRUE(StartsWith(trace.front(), kPaused)) << trace.front();
        EXPECT_TRUE(StartsWith(trace.back(), kResumed)) << trace.back();
        const auto notes = std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
            return StartsWith(line, "firmware-update mode");
        });
        EXPECT_EQ(notes, 2);
        EXPECT_EQ(testsupport::CallsElsewhere(trace), std::vector<std::string>{});
    }
};

TEST_F(AmdNotebookTest, EveryProgramReachesThePanelThroughAmdsLibraryAlone) {
    UsePanel(AmdOnly(nlohmann::json::array({"external-dp", "panel"})));

    ASSERT_EQ(Zelvo({"/version", "/fw"}), 0);
    EXPECT_EQ(FileText("fw_version.int"), "0x0134\r\n");
    ExpectPausedAroundEveryTransaction();

    ClearTrace();
    const auto image = CodeImage(0x6006, 0x0140);
    WriteVec("code.vec", image);
    ASSERT_EQ(Zelvo({"/f", "code.vec"}), 0);
    auto expected = image;
    expected.resize(0x7000, 0xFF);
    EXPECT_EQ(Flash(0x4000, 0x7000), expected);
    ExpectPausedAroundEveryTransaction();

    ClearTrace();
    const auto info = Tconctl({"info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Graphics runtime      : AMD display library\n"), std::string::npos)
        << info.out;
    // Three indexes per GPU: its displays name the first, 0; the monitor is display 0.
    EXPECT_NE(info.out.find("Panel output          : adapter 0, display 1\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Low-power features    : paused"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Firmware version      : 0x0140\n"), std::string::npos) << info.out;
    ExpectPausedAroundEveryTransaction();

    ClearTrace();
    const auto json = Tconctl({"info", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["runtime"], "amd-display-library");
    EXPECT_EQ(object["panel_output"], nlohmann::json({{"adapter", 0}, {"output", 1}}));
    ExpectPausedAroundEveryTransaction();

    ClearTrace();
    EXPECT_EQ(Tavik(), 0);
    EXPECT_NE(FileText("Update.txt").find("Rework"), std::string::npos);
    ExpectPausedAroundEveryTransaction();
}

TEST_F(AmdNotebookTest, TheRecordOfARunNamesTheRuntimeTheAdapterAndTheDisplay) {
    UsePanel(AmdOnly(nlohmann::json::array({"external-dp", "panel"})));
    const fs::path record = panel->folder() / "run.record.txt";
    platform::SetEnv("TCON_AUX_RECORD", record.string());
    const int code = Zelvo({"/version", "/fw"});
    platform::UnsetEnv("TCON_AUX_RECORD");
    ASSERT_EQ(code, 0);
    const std::string text = FileText("run.record.txt");
    EXPECT_NE(text.find("# graphics runtime: AMD display library\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# panel output: adapter 0, output 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("atiadlxx"), std::string::npos) << text;
}

// Which runtimes a notebook has and how each lists its displays; the panel is the one display
// that either lists as the built-in panel, and with none or two nothing is sent at all.
struct TwoRuntimeLayout {
    const char* name;
    const char* intel;  // the panel file's "adapters"
    const char* amd;    // "amd.adapters"; empty: no AMD GPU
    bool found;
    const char* runtime;
    const char* output;
};

const TwoRuntimeLayout kLayouts[] = {
    {"panel on AMD, Intel drives a monitor", R"([["external-dp"]])", R"([["panel"]])", true,
     "AMD display library", "adapter 0, display 0"},
    {"panel on Intel, AMD drives a monitor", R"([["panel"]])", R"([["external-dp"]])", true,
     "Intel control library", "adapter 0, output 0"},
    {"both claim a panel", R"([["panel"]])", R"([["panel"]])", false, "", ""},
    {"monitor listed first", "[]", R"([["external-dp", "external-dp", "panel"]])", true,
     "AMD display library", "adapter 0, display 2"},
    {"panel on the second GPU", "[]", R"([["external-dp"], ["panel"]])", true,
     "AMD display library", "adapter 3, display 0"},
    {"panel connected but not mapped", "[]", R"([["unmapped-panel"]])", false, "", ""},
    {"a second eDP display", "[]", R"([["panel", "second-edp"]])", false, "", ""},
    {"neither runtime has a panel", R"([["external-dp"]])", R"([["external-dp"]])", false, "", ""},
};

TEST_F(AmdNotebookTest, ThePanelIsTheOneDisplayEitherRuntimeListsAsIt) {
    for (const TwoRuntimeLayout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        nlohmann::json keys = {{"adapters", nlohmann::json::parse(layout.intel)}};
        keys["amd"] = {{"adapters", nlohmann::json::parse(layout.amd)}};
        UsePanel(keys);
        const auto info = Tconctl({"info"});
        const auto trace = panel->TraceLines();
        EXPECT_EQ(testsupport::CallsElsewhere(trace), std::vector<std::string>{});
        if (!layout.found) {
            EXPECT_EQ(info.exitCode, 5) << info.out;
            EXPECT_EQ(trace, std::vector<std::string>{});
            EXPECT_NE(info.err.find("no single output is the built-in panel"), std::string::npos)
                << info.err;
            EXPECT_EQ(Zelvo({"/version", "/fw"}), 5);
            EXPECT_EQ(panel->TraceLines(), std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("Graphics runtime      : ") + layout.runtime + "\n"),
                  std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find(std::string("Panel output          : ") + layout.output + "\n"),
                  std::string::npos)
            << info.out;
        EXPECT_FALSE(trace.empty());
    }
}

TEST_F(AmdNotebookTest, AFailedUpdateStillResumesTheLowPowerFeatures) {
    // The link gives out in the middle of programming: the update fails, and the features come
    // back all the same.
    nlohmann::json keys = AmdOnly();
    keys["fail_aux_at"] = 200;
    UsePanel(keys);
    const auto image = CodeImage(0x6006, 0x0140);
    WriteVec("code.vec", image);
    EXPECT_EQ(Zelvo({"/f", "code.vec"}), 5);
    ExpectPausedAroundEveryTransaction();

    // The link's own status is what a person is shown.
    keys["fail_aux_at"] = 1;
    UsePanel(keys);
    const auto info = Tconctl({"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("ADL2_Display_NativeAUXChannel_Access returned 0 (ADL_OK), AUX status "
                            "3 (ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT)"),
              std::string::npos)
        << info.err;
}

TEST_F(AmdNotebookTest, WithoutTheFirmwareUpdateModeTheLowPowerFeaturesRefuseEveryTransaction) {
    UsePanel(AmdOnly(nlohmann::json::array({"panel"}), {{"firmware_update_mode", false}}));
    const auto info = Tconctl({"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("the driver offers no firmware-update mode"), std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("ADL_DISPLAY_AUX_STATUS_FAILED_TIMEOUT_DEFER"), std::string::npos)
        << info.err;

    // With the features idle, the mode is not needed.
    UsePanel(AmdOnly(nlohmann::json::array({"panel"}),
                     {{"firmware_update_mode", false}, {"low_power", false}}));
    EXPECT_EQ(Zelvo({"/version", "/fw"}), 0);
    EXPECT_EQ(FileText("fw_version.int"), "0x0134\r\n");
}

TEST_F(AmdNotebookTest, ANotebookWithNeitherRuntimeGetsOneLineAndFive) {
    UsePanel({{"adapters", nlohmann::json::array()}});
    EXPECT_EQ(Zelvo({"/version", "/fw"}), 5);
    const auto log = LogLines();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.find("no graphics runtime serves this GPU") !=
                                      std::string::npos;
                           }),
              log.end());
    const auto info = Tconctl({"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("no graphics runtime serves this notebook's GPU"), std::string::npos)
        << info.err;
    EXPECT_EQ(panel->TraceLines(), std::vector<std::string>{});
}

}  // namespace

namespace {

// A program that dies in the middle of a pass never resumes what it paused: the features stay
// paused until the next run of any program resumes them at its end.
TEST_F(AmdNotebookTest, APowerCutLeavesThePausedFeaturesToTheNextRun) {
    nlohmann::json keys = AmdOnly();
    keys["power_cut_at"] = 5;
    UsePanel(keys);
    EXPECT_NE(Zelvo({"/version", "/fw"}), 0);
    auto trace = panel->TraceLines();
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(StartsWith(trace.front(), kPaused));
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& line) { return StartsWith(line, kResumed); }),
              0);

    nlohmann::json file = PanelFile();
    file.erase("power_cut_at");
    std::ofstream(panel->path()) << file.dump();
    ClearTrace();
    ASSERT_EQ(Zelvo({"/version", "/fw"}), 0);
    ExpectPausedAroundEveryTransaction();
}

TEST_F(AmdNotebookTest, WithoutAdministratorRightsTconctlSaysHowToRunIt) {
    nlohmann::json keys = AmdOnly();
    keys["administrator"] = false;
    UsePanel(keys);
    const auto info = Tconctl({"info"});
    EXPECT_EQ(info.exitCode, 5);
    EXPECT_NE(info.err.find("returned -23 (ADL_ERR_NO_ADMINISTRATOR_PRIVILEGES)"),
              std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("run it from an administrator prompt"), std::string::npos) << info.err;
}

}  // namespace

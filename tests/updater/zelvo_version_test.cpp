// The version check's files, byte for byte.
#include <filesystem>
#include <fstream>

#include "zelvo_run.h"

namespace {

namespace fs = std::filesystem;

// The updater runs with administrator rights in a folder that others may write to: a link planted
// under a version file's name is replaced by the file, and what it points at stays as it was.
TEST_F(ZelvoRunTest, AVersionFileReplacesALinkPlantedUnderItsNameAndLeavesItsTargetAlone) {
    UsePanel();
    if (!testsupport::PlantLinkToVictim(panel->folder(), "cfg_version.int")) {
        GTEST_SKIP() << "this system does not let us create a symbolic link";
    }
    ASSERT_EQ(Zelvo({"/version", "/cfg"}), 0);
    EXPECT_EQ(FileText("victim.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(panel->folder() / "cfg_version.int"));
    EXPECT_EQ(FileText("cfg_version.int"), "0x0405\r\n");
}

TEST_F(ZelvoRunTest, PanelVersionFilesHoldOneLineEndedWithCrLf) {
    UsePanel();
    // A high byte with flag bits: the firmware-only word masks them, the full version does not.
    factoryFlash[0xA004] = 0xFD;
    std::ofstream(panel->folder() / "panel.flash.bin", std::ios::binary | std::ios::in)
        .seekp(0xA004)
        .put(static_cast<char>(0xFD));

    ASSERT_EQ(Zelvo({"/version"}), 0);
    EXPECT_EQ(FileText("version.int"), "0x20230815,0xFD340405\r\n");
    ASSERT_EQ(Zelvo({"/version", "/cfg"}), 0);
    EXPECT_EQ(FileText("cfg_version.int"), "0x0405\r\n");
    ASSERT_EQ(Zelvo({"/version", "/fw"}), 0);
    EXPECT_EQ(FileText("fw_version.int"), "0x0134\r\n");

    const auto log = LogLines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()),
              (std::vector<std::string>{" Call Init, ret_value = 0", " return code : ERR_NO",
                                        " Call CheckVersion", " Read Ver_Info.", " PASS : 0x0134",
                                        " Call ExitInstance, ret_value = 0",
                                        " ==[END]=========================", ""}));
}

TEST_F(ZelvoRunTest, BuildDatePrintsYearSpacePaddedAndMonthDayInDecimal) {
    UsePanel({{"build_date", {{"year", 0}, {"month", 18}, {"day", 9}}}});
    ASSERT_EQ(Zelvo({"/version"}), 0);
    EXPECT_EQ(FileText("version.int"), "0x   01809,0x01340405\r\n");
}

TEST_F(ZelvoRunTest, ImageVersionFilesHoldTheImagesBytesWithoutLineEnd) {
    UsePanel();
    WriteVec("code.vec", CodeImage(0x6006, 0x0142));
    WriteVec("cfg.vec", ConfigImage(0x300, 0x12, 0x34));
    auto shortCode = CodeImage(100, 0);
    WriteVec("short.vec", shortCode);

    ASSERT_EQ(Zelvo({"/version", "/f", "code.vec"}), 0);
    EXPECT_EQ(FileText("version_file.int"), "0x0142");
    ASSERT_EQ(Zelvo({"/version", "/cfg", "/f", "cfg.vec"}), 0);
    EXPECT_EQ(FileText("cfg_version_file.int"), "0x1234");
    // An image that does not reach its version bytes is a cut copy: no version is made up from
    // the buffer's fill, and the file from before stays.
    ASSERT_EQ(Zelvo({"/version", "/f", "short.vec"}), 4);
    EXPECT_EQ(FileText("version_file.int"), "0x0142");
    EXPECT_TRUE(panel->TraceLines().empty());  // read from the image, not the panel
}

TEST_F(ZelvoRunTest, FailedOrEmptyVersionCheckLeavesFilesAlone) {
    UsePanel({{"fail_aux_at", 1}});
    std::ofstream(panel->folder() / "version.int") << "earlier";
    EXPECT_EQ(Zelvo({"/version"}), 5);
    EXPECT_EQ(FileText("version.int"), "earlier");
    EXPECT_EQ(LogLines()[8], " Error(glib) : return code(6 - 0)");

    UsePanel();
    EXPECT_EQ(Zelvo({"/version", "/cfg", "/fw"}), 0);
    EXPECT_FALSE(std::filesystem::exists(panel->folder() / "cfg_version.int"));
    EXPECT_FALSE(std::filesystem::exists(panel->folder() / "fw_version.int"));

    // A version file that cannot be created: every panel read succeeded, the result is 2.
    std::filesystem::create_directory(panel->folder() / "cfg_version.int");
    EXPECT_EQ(Zelvo({"/version", "/cfg"}), 2);
    EXPECT_EQ(LogLines()[9], " PASS : 0x0405");
}

}  // namespace

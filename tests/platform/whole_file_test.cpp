// Files are written whole through a new file that takes the name: a link planted under the name is
// replaced and its target never touched, an existing name is kept when asked, and nothing is left
// behind but the file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "platform/whole_file.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    // Binary mode keeps line ends as they are on disk, which the "\r\n" checks below rely on. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each test gets a scratch folder of its own, removed in TearDown, which gtest also runs after a
// skip inside the test body.
class WholeFileTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = testsupport::MakeScratchFolder("whole-file"); }
    void TearDown() override { fs::remove_all(folder); }

    // Only the named files are in the folder: no temporary file was left behind.
    void ExpectFolderHolds(std::vector<std::string> names) {
        std::vector<std::string> found;
        // The iterator lists a link by its own name, even a dangling one, and in no fixed order,
        // hence the sorting of both lists before they are compared.
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }

    // False means that the link could not be made, and the callers then skip the rest of their
    // test.
    bool PlantLink(const std::string& name) {
        return testsupport::PlantLinkToVictim(folder, name).has_value();
    }

    fs::path folder;
};

TEST_F(WholeFileTest, ReplacesTheFileAndALinkUnderItsNameWithoutFollowingTheLink) {
    const fs::path file = folder / "version.int";
    ASSERT_TRUE(platform::WriteTextFile(file, "0x0134\n"));
    EXPECT_EQ(Read(file), "0x0134\r\n");
    ASSERT_TRUE(platform::WriteTextFile(file, "0x0135\n"));
    EXPECT_EQ(Read(file), "0x0135\r\n");

    // The skip comes after the plain replacement was checked, so a system without symbolic links
    // still runs that half.
    if (!PlantLink("Update.txt")) {
        GTEST_SKIP() << "this system does not let us create a symbolic link";
    }
    ASSERT_TRUE(platform::WriteTextFile(folder / "Update.txt", "Rework Pass\n"));
    EXPECT_EQ(Read(folder / "victim.txt"), "keep me");
    // is_symlink looks at the name itself, so it would still be true if the text had been written
    // through the link.
    EXPECT_FALSE(fs::is_symlink(folder / "Update.txt"));
    EXPECT_EQ(Read(folder / "Update.txt"), "Rework Pass\r\n");
    ExpectFolderHolds({"version.int", "Update.txt", "victim.txt"});
}

TEST_F(WholeFileTest, KeepingAnExistingNameRefusesAFileAndALinkAlike) {
    const fs::path file = folder / "flash.bin";
    // The unnamed stream is destroyed at the end of this statement, so "old" is flushed and the
    // file closed before WriteWholeFile meets it.
    std::ofstream(file) << "old";
    auto result = platform::WriteWholeFile(file, Bytes("new"), platform::ExistingFile::kKeep);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.existed);
    EXPECT_EQ(Read(file), "old");

    result =
        platform::WriteWholeFile(folder / "fresh.bin", Bytes("new"), platform::ExistingFile::kKeep);
    EXPECT_TRUE(result.written) << result.error;
    EXPECT_EQ(Read(folder / "fresh.bin"), "new");

    if (!PlantLink("dump.bin")) {
        GTEST_SKIP() << "this system does not let us create a symbolic link";
    }
    // Dangling or not, a link is a taken name.
    fs::remove(folder / "victim.txt");
    result =
        platform::WriteWholeFile(folder / "dump.bin", Bytes("new"), platform::ExistingFile::kKeep);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.existed);
    // With its target gone the link looks absent to any check that follows links. Opening it for
    // writing could create victim.txt, so its absence shows that the link was not followed.
    EXPECT_FALSE(fs::exists(folder / "victim.txt"));
    ExpectFolderHolds({"flash.bin", "fresh.bin", "dump.bin"});
}

TEST_F(WholeFileTest, AFolderThatCannotBeWrittenInLeavesNothingAndSaysWhy) {
    const auto result = platform::WriteWholeFile(folder / "missing" / "version.int", Bytes("x"),
                                                 platform::ExistingFile::kReplace);
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.error.find("version.int"), std::string::npos) << result.error;
    // The empty list also proves that the "missing" folder was not created on the way.
    ExpectFolderHolds({});
}

}  // namespace

// A dump and an update's backup onto a file system without hard links (FAT and exFAT on a USB
// stick, an SMB share): served by FUSE from a folder of the test's own, in a private mount
// namespace, with link() refused and renames with flags refused or taken.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "platform/process.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class NoLinkFolderTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "these tests mount a FUSE folder in a mount namespace of "
                                      "their own: run them as root, as make test does";
        panel = std::make_unique<testsupport::SimPanelFile>(nlohmann::json{
            {"flash", "panel.flash.bin"}, {"rework_mode", true}, {"status_reg1", 0x9C}});
        std::ofstream(panel->folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()),
                   static_cast<std::streamsize>(flash.size()));
        Bytes code = test_support::Pattern(0x7000, 0x57);
        code[0] = static_cast<std::uint8_t>((0x7000 - 8) >> 8);
        code[1] = static_cast<std::uint8_t>(0x7000 - 8);
        std::ofstream vec(panel->folder() / "code.vec");
        char line[8];
        for (const std::uint8_t byte : code) {
            std::snprintf(line, sizeof line, "%02X\n", byte);
            vec << line;
        }
        fs::create_directory(disk());
        fs::create_directory(stick());
    }

    // The stick's files as the test sees them; the programs see them under stick().
    fs::path disk() const { return panel->folder() / "stick-disk"; }
    fs::path stick() const { return panel->folder() / "stick"; }

    // tconctl with stick() mounted; its exit code, its standard error in `err`.
    int Tconctl(const std::vector<std::string>& arguments, std::string& err,
                bool full = false) const {
        std::vector<std::string> all;
        if (GetParam()) {
            all.push_back("--rename-flags");
        }
        if (full) {
            all.push_back("--full");
        }
        all.insert(all.end(), {disk().string(), stick().string(),
                               testsupport::BuiltProgram("tconctl").string()});
        all.insert(all.end(), arguments.begin(), arguments.end());
        const int code = platform::RunProcess(NO_LINK_FOLDER, all, panel->folder() / "out.txt",
                                              panel->folder() / "err.txt");
        err = testsupport::ReadFileText(panel->folder() / "err.txt");
        return code;
    }

    Bytes OnDisk(const std::string& name) const {
        const std::string text = testsupport::ReadFileText(disk() / name);
        return {text.begin(), text.end()};
    }

    // Nothing but `names` stands on the stick: no temporary file, no claim left over.
    void ExpectOnly(const std::vector<std::string>& names) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(disk())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
    }

    const Bytes flash = test_support::Pattern(0x10000, 0x05);
    std::unique_ptr<testsupport::SimPanelFile> panel;
};

TEST_P(NoLinkFolderTest, ADumpIsCreatedWholeAndNeverOverAnotherFile) {
    std::string err;
    const std::string dump = (stick() / "dump.bin").string();
    ASSERT_EQ(Tconctl({"dump", dump}, err), 0) << err;
    EXPECT_TRUE(OnDisk("dump.bin") == Bytes(flash.begin(), flash.begin() + 0xC000));
    // Beside it, its digest file, which records where it was read from.
    ExpectOnly({"dump.bin", "dump.bin.sha256"});

    // A name that is taken is refused without --force and the file stays as it was.
    std::ofstream(disk() / "taken.bin") << "keep me";
    EXPECT_EQ(Tconctl({"dump", (stick() / "taken.bin").string()}, err), 2) << err;
    EXPECT_NE(err.find("exists"), std::string::npos) << err;
    EXPECT_EQ(testsupport::ReadFileText(disk() / "taken.bin"), "keep me");
    ExpectOnly({"dump.bin", "dump.bin.sha256", "taken.bin"});

    ASSERT_EQ(Tconctl({"dump", (stick() / "taken.bin").string(), "--force"}, err), 0) << err;
    EXPECT_TRUE(OnDisk("taken.bin") == Bytes(flash.begin(), flash.begin() + 0xC000));
    ExpectOnly({"dump.bin", "dump.bin.sha256", "taken.bin", "taken.bin.sha256"});
}

TEST_P(NoLinkFolderTest, AnUpdateKeepsItsBackupThere) {
    std::string err;
    const std::string image = (panel->folder() / "code.vec").string();
    ASSERT_EQ(
        Tconctl({"update", image, "--backup", (stick() / "backup.bin").string(), "--yes"}, err), 0)
        << err;
    EXPECT_TRUE(OnDisk("backup.bin") == Bytes(flash.begin() + 0x4000, flash.begin() + 0xB000));
    ExpectOnly({"backup.bin", "backup.bin.sha256"});
    EXPECT_TRUE(panel->Journals().empty());
}

// What a dump or a backup there never does: follow a link planted under its name, take a name
// that is taken, or leave a part of itself (or a temporary file) on a full stick.
TEST_P(NoLinkFolderTest, ABackupNeverGoesThroughALinkNorLeavesAPart) {
    std::string err;
    const std::string image = (panel->folder() / "code.vec").string();
    std::ofstream(panel->folder() / "victim.txt") << "keep me";
    fs::create_symlink(panel->folder() / "victim.txt", disk() / "backup.bin");
    fs::create_symlink(panel->folder() / "nowhere.txt", disk() / "dangling.bin");
    for (const char* name : {"backup.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Tconctl({"update", image, "--backup", (stick() / name).string(), "--yes"}, err),
                  2)
            << err;
        EXPECT_NE(err.find("nothing was erased"), std::string::npos) << err;
        EXPECT_TRUE(fs::is_symlink(disk() / name));
    }
    EXPECT_EQ(testsupport::ReadFileText(panel->folder() / "victim.txt"), "keep me");
    EXPECT_FALSE(fs::exists(panel->folder() / "nowhere.txt"));
    fs::remove(disk() / "backup.bin");
    fs::remove(disk() / "dangling.bin");

    EXPECT_EQ(Tconctl({"dump", (stick() / "dump.bin").string()}, err, /*full=*/true), 2) << err;
    EXPECT_EQ(Tconctl({"update", image, "--backup", (stick() / "backup.bin").string(), "--yes"},
                      err, /*full=*/true),
              2)
        << err;
    ExpectOnly({});
    EXPECT_TRUE(panel->Journals().empty());
    const std::string text = testsupport::ReadFileText(panel->folder() / "panel.flash.bin");
    EXPECT_TRUE(Bytes(text.begin(), text.end()) == flash);
}

INSTANTIATE_TEST_SUITE_P(RenameFlags, NoLinkFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("RenameNoReplaceTaken")
                                               : std::string("RenameFlagsRefused");
                         });

}  // namespace

// A journal that does not fit on its disk: the journals' folder on a tmpfs of 16 KiB, mounted in a
// mount namespace of this test's own, so that no other process sees it. Nothing may be erased.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "built_program.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

// The mount, undone when the scope ends.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        // The order matters: the process first gets its own mount namespace, then every mount in
        // it is made private so that nothing propagates back, and only then is the tmpfs mounted.
        // The first step to fail stops the chain and leaves mounted_ false.
        mounted_ =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tcon-journal-test", folder.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST(JournalFullDiskTest, AJournalThatDoesNotFitErasesNothing) {
    std::vector<std::uint8_t> flash(0x10000);
    for (std::size_t i = 0; i < flash.size(); ++i) {
        flash[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    testsupport::SimPanelFile panel(
        {{"flash", "panel.flash.bin"}, {"rework_mode", true}, {"status_reg1", 0x9C}});
    std::ofstream(panel.folder() / "panel.flash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    std::ofstream(panel.folder() / "copy.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()), 0x3000);
    const SmallDisk disk(panel.folder() / "tcon-state");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no mount namespace of our own here";
    }

    const testsupport::ProgramOutcome refused = testsupport::RunBuiltProgram(
        "tconctl", {"restore", (panel.folder() / "copy.bin").string(), "--from", "0x8000", "--yes"},
        panel.folder());
    EXPECT_EQ(refused.exitCode, 14) << refused.err;
    EXPECT_NE(refused.err.find("nothing was erased"), std::string::npos) << refused.err;
    const auto trace = panel.TraceLines();
    EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const std::string& line) {
        return line.starts_with("W 040A6 7 09 ");
    }));
    const std::string after = testsupport::ReadFileText(panel.folder() / "panel.flash.bin");
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.end()), flash);
    // A pass that ends with 14 leaves no journal to ask for the recovery of a pass never begun.
    EXPECT_TRUE(panel.Journals().empty());
}

}  // namespace

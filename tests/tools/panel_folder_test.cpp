// The simulated panel keeps its flash and trace files inside the panel file's folder, whatever
// links stand on the way: a linked sub-folder, a link planted as the file, or one left dangling.
// A panel that would reach outside does not power on, and nothing outside is created or changed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "built_program.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

TEST(PanelFolderTest, NothingOutsideThePanelsFolderIsReached) {
    const fs::path outside = testsupport::MakeScratchFolder("outside");
    std::ofstream(outside / "victim.bin", std::ios::binary) << "keep me";
    struct Case {
        const char* name;
        nlohmann::json keys;
        const char* link;  // made in the panel's folder
        fs::path target;   // what it points at
    };
    const Case cases[] = {
        {"a linked sub-folder", {{"flash", "sub/panel.flash.bin"}}, "sub", outside},
        {"a dangling link as the flash file",
         {{"flash", "panel.flash.bin"}},
         "panel.flash.bin",
         outside / "created.bin"},
        {"a link as the trace", {{"trace", "trace.txt"}}, "trace.txt", outside / "victim.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SimPanelFile panel(c.keys);
        std::error_code error;
        fs::create_directory_symlink(c.target, panel.folder() / c.link, error);
        if (error) {
            fs::create_symlink(c.target, panel.folder() / c.link, error);
        }
        if (error) {
            GTEST_SKIP() << "this system does not let us create a symbolic link";
        }
        const testsupport::ProgramOutcome run =
            testsupport::RunBuiltProgram("tconctl", {"read-reg", "0x0100"}, panel.folder());
        EXPECT_NE(run.exitCode, 0) << run.out;
        EXPECT_EQ(testsupport::ReadFileText(outside / "victim.bin"), "keep me");
        EXPECT_FALSE(fs::exists(outside / "created.bin"));
        EXPECT_FALSE(fs::exists(outside / "panel.flash.bin"));
    }
    fs::remove_all(outside);
}

}  // namespace

// A build tree's programs reach only the simulated panel, even on a notebook with a real one:
// the control library the AUX layer finds beside them is the simulated one, which lists no DP
// AUX devices, and tconctl says which library that is.
#include <gtest/gtest.h>

#include <string>

#include "built_program.h"
#include "platform/module.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testsupport::ProgramOutcome;

Outcome Tconctl(const fs::path& folder, const std::vector<std::string>& arguments) {
    return testsupport::RunBuiltProgram("tconctl", arguments, folder);
}

TEST(BuildTreeLibrary, IsTheSimulatedPanelAndTconctlSaysSo) {
    const fs::path folder = testsupport::MakeScratchFolder("build-tree-library");
    const Outcome help = Tconctl(folder, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The folder is spelt as the loader reports it, which on Windows may differ in case.
    const std::string library = platform::SharedLibraryFileName("ControlLib");
    EXPECT_NE(help.out.find("Control library: "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(library + " (the simulated panel of a build tree)"), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("Exit codes: see tconctl(1)"), std::string::npos) << help.out;

    // It lists what there is and ends with 0: 5 is kept for a machine where no panel can be
    // reached.
    const Outcome devices = Tconctl(folder, {"devices"});
    EXPECT_EQ(devices.exitCode, 0) << devices.err;
    EXPECT_EQ(devices.err, "");
    EXPECT_NE(devices.out.find("Control library: "), std::string::npos) << devices.out;
    EXPECT_NE(devices.out.find(library + " (the simulated panel of a build tree)\n"),
              std::string::npos)
        << devices.out;
    EXPECT_NE(devices.out.find("No DP AUX devices to list"), std::string::npos) << devices.out;
    fs::remove_all(folder);
}

}  // namespace

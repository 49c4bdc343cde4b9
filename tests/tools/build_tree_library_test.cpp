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
    EXPECT_NE(help.out.find(library + " (no DP AUX devices: the simulated panel or a driver's "
                                      "runtime)"),
              std::string::npos)
        << help.out;

    const Outcome devices = Tconctl(folder, {"devices"});
    EXPECT_EQ(devices.exitCode, 1);
    EXPECT_EQ(devices.out, "");
    const std::string refusal = library +
                                " lists no DP AUX devices: it is not the library for real panels "
                                "(a build tree holds the simulated panel)\n";
    EXPECT_EQ(devices.err.rfind("tconctl: ", 0), 0u) << devices.err;
    ASSERT_GE(devices.err.size(), refusal.size()) << devices.err;
    EXPECT_EQ(devices.err.substr(devices.err.size() - refusal.size()), refusal);
    fs::remove_all(folder);
}

}  // namespace

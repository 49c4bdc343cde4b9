/*
 * Finds a program in the folder of the running test program, runs it to its end with both output
 * streams sent to files, and reads those files back into the outcome.
 */
#include "built_program.h"

#include "machine_lines.h"
#include "platform/module.h"
#include "platform/process.h"
#include "sim_panel_file.h"

namespace testsupport {
namespace {

// Linked into each test program, so its folder is the test program's.
const int kBuiltProgramAnchor = 0;

}  // namespace

std::filesystem::path BuiltProgram(const std::string& name) {
    return platform::ModuleDirectory(&kBuiltProgramAnchor) / platform::ProgramFileName(name);
}

ProgramOutcome RunBuiltProgram(const std::string& name, const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::string& tag) {
    // The tag goes straight before the name: "a-" gives a-out.txt, an empty tag plain out.txt.
    const std::filesystem::path out = folder / (tag + "out.txt");
    const std::filesystem::path err = folder / (tag + "err.txt");
    const int code = platform::RunProcess(BuiltProgram(name), arguments, out, err);
    const std::string written = ReadTextOutput(err);
    // The error text is returned twice, filtered and as written.
    return {code, ReadTextOutput(out), WithoutMachineLines(written), written};
}

}  // namespace testsupport

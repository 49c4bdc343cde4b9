// A committed case of tests/records: a record of a run, the files that run read, and what it did.
// Played back, the record stands in for the panel; the program is the one built beside the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "built_program.h"
#include "sim_panel_file.h"

namespace replaytest {

struct RecordedCase {
    std::string name;
    std::filesystem::path folder;
    std::string program;
    std::vector<std::string> arguments;
    int exitCode = 0;
    std::vector<std::string> inputs;   // in the case's folder
    std::vector<std::string> samples;  // images the build generates
    std::vector<std::string> outputs;  // in the case's expected/ folder
};

// Every case folder of tests/records, by name.
std::vector<std::string> CaseNames();
RecordedCase LoadCase(const std::string& name);

// A run of the case's program on a panel that plays `record` (a file in the panel's folder) back,
// with the case's inputs and samples beside it, in that folder; ZELVO_LOG names run.log there.
struct Playback {
    testsupport::ProgramOutcome outcome;
    std::vector<std::string> trace;
    std::filesystem::path folder;
};
Playback PlayBack(const RecordedCase& recorded, const testsupport::SimPanelFile& panel,
                  const std::vector<std::string>& arguments);

// A run log without the program's own path, which differs from machine to machine.
std::string WithoutProgramPath(const std::string& log);

// What a program printed with the playback's folder, which differs from run to run, as
// "<folder>/" (tconctl report says where its file is).
std::string WithoutFolder(std::string text, const std::filesystem::path& folder);

// The record's transaction lines, header left out.
std::vector<std::string> TransactionLines(const std::filesystem::path& record);

}  // namespace replaytest

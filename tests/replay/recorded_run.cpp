/*
 * Finds the committed cases relative to the folder of the built zelvo program, loads one, and runs
 * its program inside a panel's folder. CaseNames yields the names LoadCase takes, and PlayBack
 * takes the loaded case; it copies inputs and samples only, so the record must already be in the
 * panel's folder. The other functions strip what varies between machines and runs from logs and
 * printed text, and pick out a record's transactions.
 */
#include "recorded_run.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/environment.h"

namespace replaytest {
namespace {

namespace fs = std::filesystem;

fs::path BinFolder() {
    return testsupport::BuiltProgram("zelvo").parent_path();
}

fs::path RecordsFolder() {
    return BinFolder() / RECORDS_FROM_BIN;
}

}  // namespace

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code passed, a folder that cannot be opened gives an empty list, not an
    // exception.
    for (const auto& entry : fs::directory_iterator(RecordsFolder(), error)) {
        if (entry.is_directory() && fs::exists(entry.path() / "case.json")) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the list the same everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

RecordedCase LoadCase(const std::string& name) {
    RecordedCase recorded;
    recorded.name = name;
    recorded.folder = RecordsFolder() / name;
    const auto json =
        nlohmann::json::parse(testsupport::ReadFileText(recorded.folder / "case.json"));
    // at() throws on a missing key, so case.json must hold all six, with empty arrays where a case
    // has none.
    recorded.program = json.at("program").get<std::string>();
    recorded.arguments = json.at("arguments").get<std::vector<std::string>>();
    recorded.exitCode = json.at("exit_code").get<int>();
    recorded.inputs = json.at("inputs").get<std::vector<std::string>>();
    recorded.samples = json.at("samples").get<std::vector<std::string>>();
    recorded.outputs = json.at("outputs").get<std::vector<std::string>>();
    return recorded;
}

Playback PlayBack(const RecordedCase& recorded, const testsupport::SimPanelFile& panel,
                  const std::vector<std::string>& arguments) {
    const fs::path folder = panel.folder();
    for (const std::string& input : recorded.inputs) {
        // copy_file throws when the target exists, so each playback needs a panel folder without
        // these files.
        fs::copy_file(recorded.folder / input, folder / input);
    }
    for (const std::string& sample : recorded.samples) {
        fs::copy_file(BinFolder() / SAMPLES_FROM_BIN / sample, folder / sample);
    }
    // The working directory belongs to the whole test process, so it is put back after the run.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    platform::SetEnv("ZELVO_LOG", (folder / "run.log").string());
    Playback playback;
    playback.outcome =
        testsupport::RunBuiltProgram(recorded.program, arguments, folder, "playback.");
    platform::UnsetEnv("ZELVO_LOG");
    fs::current_path(previous);
    playback.trace = panel.TraceLines();
    playback.folder = folder;
    return playback;
}

std::string WithoutProgramPath(const std::string& log) {
    static constexpr std::string_view kCommandLine = " CmdLine : ";
    std::istringstream in(log);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(kCommandLine)) {
            // The program's path ends at its closing quote when quoted, else at the first blank.
            std::size_t at = kCommandLine.size();
            const bool quoted = at < line.size() && line[at] == '"';
            // ` CmdLine : "C:\a b\zelvo.exe" /version` becomes ` CmdLine : <program> /version`:
            // the closing quote goes with the path, while an unquoted path's blank stays. Without
            // an end, the whole rest counts as path.
            const std::size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
            line = std::string(kCommandLine) + "<program>" +
                   (end == std::string::npos ? "" : line.substr(end + (quoted ? 1 : 0)));
        }
        // The last line gains a newline even if it had none, so both logs of a comparison should
        // pass through here.
        kept += line + "\n";
    }
    return kept;
}

std::string WithoutFolder(std::string text, const fs::path& folder) {
    for (const char separator : {'/', '\\'}) {
        const std::string named = folder.string() + separator;
        // Only the separator right after the folder becomes "/"; later ones in the same path stay
        // as printed.
        for (auto at = text.find(named); at != std::string::npos; at = text.find(named, at)) {
            text.replace(at, named.size(), "<folder>/");
        }
    }
    return text;
}

std::vector<std::string> TransactionLines(const fs::path& record) {
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Drops "#" lines anywhere, so a closing "# cut short: " line is not counted either.
        if (!line.empty() && line.front() != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace replaytest

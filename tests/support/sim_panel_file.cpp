/*
 * Keeps a panel file in a scratch folder and names it in an environment variable. The constructor
 * writes the file before it sets the variable, and the destructor clears the variable before it
 * removes the folder. The variable belongs to the whole process and is unset rather than restored,
 * so two of these objects must not overlap. The free functions make scratch folders, plant links
 * and read files back.
 */
#include "sim_panel_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/environment.h"

namespace testsupport {
namespace {

constexpr const char* kPanelVariable = "TCON_SIM_PANEL";

}  // namespace

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        auto folder = std::filesystem::temp_directory_path() /
                      (prefix + "-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        // create_directories returns false for a folder that already exists, and the loop then
        // tries the next serial number, so no two callers share a folder.
        if (std::filesystem::create_directories(folder)) {
            return folder;
        }
    }
}

SimPanelFile::SimPanelFile(nlohmann::json panel) : folder_(MakeScratchFolder("simpanel")) {
    if (!panel.contains("trace")) {
        panel["trace"] = "trace.txt";
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable names it.
    std::ofstream(path()) << panel.dump(2);
    platform::SetEnv(kPanelVariable, path().string());
}

SimPanelFile::~SimPanelFile() {
    platform::UnsetEnv(kPanelVariable);
    // With an error code remove_all does not throw on a file it cannot delete, which in a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

nlohmann::json SimPanelFile::Keys() const {
    return nlohmann::json::parse(ReadFileText(path()));
}

void SimPanelFile::Change(const nlohmann::json& keys) const {
    nlohmann::json file = Keys();
    for (const auto& [key, value] : keys.items()) {
        // Keys not given stay as they are: {"a": null, "b": 2} applied to {"a": 1, "c": 3} leaves
        // {"b": 2, "c": 3}.
        if (value.is_null()) {
            file.erase(key);
        } else {
            file[key] = value;
        }
    }
    std::ofstream(path(), std::ios::trunc) << file.dump(2);
}

std::vector<std::string> SimPanelFile::TraceLines() const {
    std::vector<std::string> lines;
    std::ifstream trace(folder_ / "trace.txt");
    for (std::string line; std::getline(trace, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::filesystem::path> PlantLinkToVictim(const std::filesystem::path& folder,
                                                       const std::string& name) {
    const auto victim = folder / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "keep me";
    std::error_code error;
    // This fails as well when `name` already exists in the folder.
    std::filesystem::create_symlink(victim, folder / name, error);
    if (error) {
        return std::nullopt;
    }
    return victim;
}

std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadTextOutput(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> SimPanelFile::Journals() const {
    std::vector<std::filesystem::path> journals;
    std::error_code missing;
    // With an error code a missing folder gives an empty range instead of an exception, so the
    // result is then an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "tcon-state", missing)) {
        if (entry.path().extension() == ".journal") {
            journals.push_back(entry.path());
        }
    }
    return journals;
}

}  // namespace testsupport

/*
 * Gives a test its own directory under the system's temporary folder, with helpers that write and
 * read whole files in it by name. The constructor creates the directory and the destructor deletes
 * it with its content, so the files last no longer than the object. Flash images go through binary
 * streams, which keep line-ending bytes as they are on Windows.
 */
#include "tests/sim/panel_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace tcon_sim::testing {

PanelFolder::PanelFolder() {
    std::random_device random;
    std::ostringstream name;
    name << "tcon-sim-test-" << std::hex << random() << random();
    path_ = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(path_);
}

PanelFolder::~PanelFolder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void PanelFolder::WritePanel(const nlohmann::ordered_json& document) const {
    WriteText("panel.json", document.dump(2));
}

nlohmann::ordered_json PanelFolder::ReadPanel() const {
    std::ifstream in(PanelFile());
    return nlohmann::ordered_json::parse(in);
}

void PanelFolder::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

void PanelFolder::WriteBytes(const std::string& name,
                             const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> PanelFolder::ReadBytes(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> PanelFolder::ReadLines(const std::string& name) const {
    std::ifstream in(path_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tcon_sim::testing

// A folder of its own for one test's panel file, flash image and trace, removed afterwards.
// Tests run in parallel processes, so each folder gets a random name.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tcon_sim::testing {

class PanelFolder {
  public:
    PanelFolder();
    ~PanelFolder();
    PanelFolder(const PanelFolder&) = delete;
    PanelFolder& operator=(const PanelFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::filesystem::path PanelFile() const { return path_ / "panel.json"; }

    void WritePanel(const nlohmann::ordered_json& document) const;
    nlohmann::ordered_json ReadPanel() const;
    void WriteText(const std::string& name, const std::string& text) const;
    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> ReadBytes(const std::string& name) const;
    std::vector<std::string> ReadLines(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace tcon_sim::testing

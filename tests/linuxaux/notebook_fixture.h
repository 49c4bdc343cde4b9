// A notebook made of files for one test: panel files in a scratch folder, a layout of DP AUX
// devices, and the installed programs run on it through aux-notebook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct NotebookRun {
    int exitCode;
    std::string out;
    std::string err;
    nlohmann::json counts;  // per device node: opens, reads, writes
};

class NotebookTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A simulated panel "<name>.json" over the flash "<name>.flash.bin"; its path, for a
    // device's "panel". In rework mode unless `keys` says otherwise.
    std::filesystem::path MakePanel(const std::string& name, const std::vector<std::uint8_t>& flash,
                                    nlohmann::json keys = nlohmann::json::object());
    // A device of the layout: its node and the connector folder it hangs off ("" for none).
    static nlohmann::json Device(const std::string& node, const std::string& connector,
                                 nlohmann::json extra = nlohmann::json::object());

    // An installed program ("zelvo", "tavik", "tconctl") on a notebook with these devices.
    NotebookRun Run(const nlohmann::json& devices, const std::string& program,
                    const std::vector<std::string>& arguments,
                    nlohmann::json layout = nlohmann::json::object());

    // Any program, by its path.
    NotebookRun RunPath(const nlohmann::json& devices, const std::filesystem::path& program,
                        const std::vector<std::string>& arguments,
                        nlohmann::json layout = nlohmann::json::object());

    std::vector<std::uint8_t> Flash(const std::string& panel) const;
    std::filesystem::path File(const std::string& name) const { return folder_ / name; }

    static std::filesystem::path Installed(const std::string& relative);
    static std::vector<std::uint8_t> FileBytes(const std::filesystem::path& file);
    static std::vector<std::uint8_t> Sample(const std::string& name);

  private:
    std::filesystem::path folder_;
};

// A panel's flash: a known pattern with the firmware and configuration versions in place.
std::vector<std::uint8_t> PanelFlash(std::uint16_t firmware, std::uint16_t configuration);

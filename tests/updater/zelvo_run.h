// Runs the built updater as a process in a scratch folder against a simulated panel file, with
// its run log, its version files and the panel's AUX trace in that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim_panel_file.h"

class ZelvoRunTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the panel: a 64 KiB flash of known bytes (firmware 0x0134, configuration 0x0405)
    // and the given keys over these defaults: in rework mode, status registers 0x00 and 0x02.
    void UsePanel(nlohmann::json keys = nlohmann::json::object());

    // The exit code of one pass with these arguments.
    int Zelvo(const std::vector<std::string>& arguments);

    std::vector<std::string> LogLines() const;
    std::vector<std::uint8_t> Flash(std::uint32_t from, std::size_t length) const;
    nlohmann::json PanelFile() const;
    std::string FileText(const std::string& name) const;
    std::filesystem::path WriteVec(const std::string& name,
                                   const std::vector<std::uint8_t>& bytes) const;

    std::vector<std::uint8_t> factoryFlash;
    std::unique_ptr<testsupport::SimPanelFile> panel;
    std::filesystem::path previousFolder;
};

// The built updater, beside the test program.
std::filesystem::path ZelvoProgram();

// A configuration image of `size` bytes with its signature and the given version, and a code
// image whose length field covers `size` bytes, with the given firmware version.
std::vector<std::uint8_t> ConfigImage(std::size_t size, std::uint8_t major, std::uint8_t minor);
std::vector<std::uint8_t> CodeImage(std::size_t size, std::uint16_t version);

// A simulated panel for one test: a panel file in a fresh folder, named by TCON_SIM_PANEL while
// the object lives, with the AUX trace beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

class SimPanelFile {
  public:
    // Writes `panel` (plus a "trace" key) and points TCON_SIM_PANEL at it.
    explicit SimPanelFile(nlohmann::json panel = nlohmann::json::object());
    ~SimPanelFile();
    SimPanelFile(const SimPanelFile&) = delete;
    SimPanelFile& operator=(const SimPanelFile&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path() const { return folder_ / "panel.json"; }

    // The panel file as it stands, and changed for the next power-on: the keys given are set, a
    // null one is removed.
    nlohmann::json Keys() const;
    void Change(const nlohmann::json& keys) const;

    // The AUX calls the panel has seen, one line each.
    std::vector<std::string> TraceLines() const;
    // The journals that the programs keep for this panel file's panels, in the folder that the
    // simulated library names beside it.
    std::vector<std::filesystem::path> Journals() const;

  private:
    std::filesystem::path folder_;
};

// A fresh, empty folder under the system's temporary folder; removed by the caller.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

// A whole file's bytes as text; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& file);

// What someone else with write access to a folder plants there: `name` in `folder` as a symbolic
// link to a file "victim.txt" beside it that holds "keep me". The victim's path, or nothing when
// this system does not let us create a link (the test then has nothing to check).
std::optional<std::filesystem::path> PlantLinkToVictim(const std::filesystem::path& folder,
                                                       const std::string& name);

// A program's text output read back in text mode, as a program of this platform reads it: a line
// ends in LF here, whatever the platform writes for it (CR LF on Windows). Empty when the file
// cannot be read.
std::string ReadTextOutput(const std::filesystem::path& file);

// The simulated control library where the AUX layer of our programs takes it from: the build's
// lib/ folder beside bin/ on POSIX, the system directory on Windows (the test run installs it
// there). One file per platform.
std::filesystem::path SimLibraryPath();

}  // namespace testsupport

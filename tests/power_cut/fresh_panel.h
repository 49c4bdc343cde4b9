// One fresh simulated panel in a folder of its own, and one program run on it as a station runs
// it: in that folder, with the panel's AUX trace beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim_panel_file.h"

namespace power_cut {

using Bytes = std::vector<std::uint8_t>;

// A pass and the panel it starts from, and what the flash holds once the pass is done.
struct Scenario {
    std::string name;
    Bytes flash;               // the fresh panel's flash
    nlohmann::json panelKeys;  // over the flash file and the trace
    std::string program;       // base name, beside the test program
    std::vector<std::string> arguments;
    std::string imageFile;  // written beside the panel when not empty, in .vec form
    Bytes imageBytes;
    std::string copyFile;  // written beside the panel when not empty, as its bytes
    Bytes copyBytes;
    std::uint32_t regionStart = 0;
    Bytes region;                // the flash from regionStart once the pass is done
    bool recordsResult = false;  // the rework tool's Update.txt
};

class FreshPanel {
  public:
    explicit FreshPanel(const Scenario& scenario);
    ~FreshPanel();
    FreshPanel(const FreshPanel&) = delete;
    FreshPanel& operator=(const FreshPanel&) = delete;

    // Sets or (with 0) clears power_cut_at, keeping what earlier runs wrote back to the file.
    void CutPowerAt(std::uint32_t call);

    // One run of the scenario's program on this panel, with a fresh trace. Its exit code.
    int Run();
    // One run of another program, as Run.
    int Run(const std::string& program, const std::vector<std::string>& arguments);

    // What the panel holds (flash, panel file, journals), taken and brought back, so that one cut
    // can be followed by two different runs.
    struct State {
        std::vector<std::pair<std::filesystem::path, std::string>> files;
    };
    State Take() const;
    void Bring(const State& state) const;

    std::vector<std::filesystem::path> Journals() const { return file_.Journals(); }
    // Another panel in front of the same station: its flash, and its panel file's keys changed.
    void WriteFlash(const Bytes& flash) const;
    void Change(const nlohmann::json& keys) const { file_.Change(keys); }
    // What the last run wrote to standard error.
    std::string Err() const { return testsupport::ReadFileText(file_.folder() / "err.txt"); }
    Bytes Flash() const;
    std::vector<std::string> Trace() const { return file_.TraceLines(); }
    bool HoldsRegion() const;
    std::string ResultFile() const;
    nlohmann::json PanelFile() const;

  private:
    const Scenario& scenario_;
    testsupport::SimPanelFile file_;
};

// The build's sample files (factory flash, carried rework images), beside bin/.
std::filesystem::path SampleFolder();
Bytes ReadBytes(const std::filesystem::path& file);

}  // namespace power_cut

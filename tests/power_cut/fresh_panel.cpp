/*
 * Runs a program against a simulated panel that lives wholly in files of one folder: flash, panel
 * file, journals and trace. The constructor lays down the flash and the input files, and runs then
 * change them in place, so state carries over from one run to the next. A cut is armed by writing
 * its call into the panel file before a run, and the checks afterwards read the files back.
 */
#include "fresh_panel.h"

#include <cstdio>
#include <fstream>

#include "platform/module.h"
#include "platform/process.h"

namespace power_cut {
namespace {

namespace fs = std::filesystem;

// Only its address is used, to find the folder of the module that holds this code.
const int kModuleAnchor = 0;

nlohmann::json PanelKeys(const Scenario& scenario) {
    nlohmann::json keys = {{"flash", "panel.flash.bin"}, {"trace", "trace.txt"}};
    // The scenario's keys come last, so they win over these defaults.
    keys.update(scenario.panelKeys);
    return keys;
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void WriteVec(const fs::path& file, const Bytes& bytes) {
    // Binary, so that the line ends written below stay CR LF on Windows too.
    std::ofstream out(file, std::ios::binary);
    char line[8];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(line, sizeof line, "%02X\r\n", byte);
        out << line;
    }
}

}  // namespace

fs::path SampleFolder() {
    return platform::ModuleDirectory(&kModuleAnchor).parent_path() / "samples";
}

Bytes ReadBytes(const fs::path& file) {
    const std::string text = testsupport::ReadFileText(file);
    return {text.begin(), text.end()};
}

// The scenario is kept by reference and must outlive the panel.
FreshPanel::FreshPanel(const Scenario& scenario) : scenario_(scenario), file_(PanelKeys(scenario)) {
    WriteBytes(file_.folder() / "panel.flash.bin", scenario.flash);
    if (!scenario.imageFile.empty()) {
        WriteVec(file_.folder() / scenario.imageFile, scenario.imageBytes);
    }
    if (!scenario.copyFile.empty()) {
        WriteBytes(file_.folder() / scenario.copyFile, scenario.copyBytes);
    }
}

FreshPanel::State FreshPanel::Take() const {
    State state;
    const fs::path folder = file_.folder();
    // The panel file is part of the state, so a power cut still armed in it comes back with Bring.
    for (const fs::path& file : {folder / "panel.flash.bin", file_.path()}) {
        state.files.emplace_back(file, testsupport::ReadFileText(file));
    }
    for (const fs::path& journal : file_.Journals()) {
        state.files.emplace_back(journal, testsupport::ReadFileText(journal));
    }
    return state;
}

void FreshPanel::Bring(const State& state) const {
    // Journals made since Take are not in the state and would otherwise stay for the next run.
    for (const fs::path& journal : file_.Journals()) {
        fs::remove(journal);
    }
    for (const auto& [file, text] : state.files) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
}

void FreshPanel::WriteFlash(const Bytes& flash) const {
    WriteBytes(file_.folder() / "panel.flash.bin", flash);
}

Bytes FreshPanel::Flash() const {
    return ReadBytes(file_.folder() / "panel.flash.bin");
}

FreshPanel::~FreshPanel() = default;

void FreshPanel::CutPowerAt(std::uint32_t call) {
    // Read anew each time, since a run may have changed the file, as with the status registers.
    nlohmann::json panel = PanelFile();
    if (call == 0) {
        panel.erase("power_cut_at");
    } else {
        panel["power_cut_at"] = call;
    }
    std::ofstream(file_.path()) << panel.dump(2);
}

int FreshPanel::Run() {
    return Run(scenario_.program, scenario_.arguments);
}

int FreshPanel::Run(const std::string& program, const std::vector<std::string>& arguments) {
    const fs::path folder = file_.folder();
    // What a run leaves is judged alone: a cut run may have written its result before the cut.
    fs::remove(folder / "trace.txt");
    fs::remove(folder / "Update.txt");
    // Arguments such as code.vec are relative to the panel's folder. The current folder belongs to
    // the whole process, so it is put back after the run.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const int exitCode = platform::RunProcess(
        platform::ModuleDirectory(&kModuleAnchor) / platform::ProgramFileName(program), arguments,
        folder / "out.txt", folder / "err.txt");
    fs::current_path(previous);
    return exitCode;
}

bool FreshPanel::HoldsRegion() const {
    const Bytes flash = ReadBytes(file_.folder() / "panel.flash.bin");
    // One past the region's last byte: 0x4000 and 49152 bytes give 0x10000. A shorter flash fails
    // the size check before any byte is compared.
    const std::size_t end = scenario_.regionStart + scenario_.region.size();
    return flash.size() >= end &&
           std::equal(scenario_.region.begin(), scenario_.region.end(),
                      flash.begin() + static_cast<long>(scenario_.regionStart));
}

std::string FreshPanel::ResultFile() const {
    return testsupport::ReadFileText(file_.folder() / "Update.txt");
}

nlohmann::json FreshPanel::PanelFile() const {
    return nlohmann::json::parse(testsupport::ReadFileText(file_.path()));
}

}  // namespace power_cut

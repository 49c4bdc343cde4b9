#include "sweep_panel.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "gpuaux/aux_layer.h"
#include "platform/environment.h"
#include "platform/module.h"
#include "sim/sample_images.h"
#include "sim_panel_file.h"

namespace faults {
namespace {

const int kModuleAnchor = 0;

// A pass this short is swept call by call.
constexpr std::uint64_t kSweptWhole = 200;

}  // namespace

// The control library stays loaded for the whole sweep, as it does in a program. Loaded and
// unloaded once per run, thousands of times, each load of its statically linked runtime takes
// thread-local slots on Windows that the unload does not give back, until the process aborts.
SweepPanel::SweepPanel()
    : folder_(testsupport::MakeScratchFolder("faultsweep")),
      controlLibrary_(platform::LoadTrustedRuntime("ControlLib", &kModuleAnchor)),
      displayLibrary_(platform::LoadTrustedRuntime("atiadlxx", &kModuleAnchor)),
      previousFolder_(std::filesystem::current_path()) {
    // Version files and the result file are written to the current folder.
    std::filesystem::current_path(folder_);
    platform::SetEnv("TCON_SIM_PANEL", (folder_ / "panel.json").string());
    Reset();
}

SweepPanel::~SweepPanel() {
    platform::UnloadModule(displayLibrary_);
    platform::UnloadModule(controlLibrary_);
    std::filesystem::current_path(previousFolder_);
    platform::UnsetEnv("TCON_SIM_PANEL");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SweepPanel::Reset() {
    const auto flash = tcon_sim::MakeFactoryFlash();
    std::ofstream(folder_ / "panel.flash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    std::filesystem::remove(folder_ / "Update.txt");
    std::filesystem::remove_all(folder_ / "tcon-state");  // a journal of the last run
    SetFaults(nlohmann::json::object());
}

void SweepPanel::SetFaults(const nlohmann::json& faults) {
    nlohmann::json panel = {{"flash", "panel.flash.bin"}};
    panel.update(notebook_);
    if (faults.is_object()) {
        panel.update(faults);
    }
    std::ofstream(folder_ / "panel.json") << panel.dump();
}

void SweepPanel::UseNotebook(const nlohmann::json& keys) {
    notebook_ = keys;
    SetFaults(nlohmann::json::object());
}

std::vector<std::uint8_t> SweepPanel::Flash(std::uint32_t from, std::size_t length) const {
    const std::string bytes = testsupport::ReadFileText(folder_ / "panel.flash.bin");
    if (bytes.size() < from + length) {
        return {};
    }
    return {bytes.begin() + from, bytes.begin() + static_cast<long>(from + length)};
}

nlohmann::json FailingCalls(std::uint64_t n, bool alone) {
    nlohmann::json fault = {{"fail_aux_at", n}};
    if (alone) {
        fault["fail_aux_count"] = 1;
    }
    return fault;
}

std::string Describe(std::uint64_t n, bool alone) {
    return "call " + std::to_string(n) + (alone ? " alone" : " and every later call");
}

std::uint64_t TransactionsMade() {
    return gpuaux::Snapshot().transactionsMade;
}

std::vector<std::uint64_t> SampleIndexes(std::uint64_t count,
                                         const std::vector<std::uint64_t>& boundaries,
                                         std::size_t randomPicks, std::uint32_t seed) {
    std::set<std::uint64_t> picked;
    if (count <= kSweptWhole) {
        for (std::uint64_t n = 1; n <= count; ++n) {
            picked.insert(n);
        }
        return {picked.begin(), picked.end()};
    }
    auto around = [&](std::uint64_t centre, std::uint64_t reach) {
        const std::uint64_t first = centre > reach ? centre - reach : 1;
        for (std::uint64_t n = first; n <= std::min(count, centre + reach); ++n) {
            picked.insert(n);
        }
    };
    around(1, 12);
    around(count, 12);
    for (const std::uint64_t boundary : boundaries) {
        around(boundary, 3);
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint64_t> any(1, std::max<std::uint64_t>(count, 1));
    for (std::size_t i = 0; i < randomPicks && count > 0; ++i) {
        picked.insert(any(random));
    }
    return {picked.begin(), picked.end()};
}

}  // namespace faults

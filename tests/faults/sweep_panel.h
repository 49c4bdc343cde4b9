// One simulated panel for a sweep: its factory flash restored before each run, its faults set in
// the panel file that the next power-on reads, and the AUX calls counted from that power-on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace faults {

class SweepPanel {
  public:
    SweepPanel();
    ~SweepPanel();
    SweepPanel(const SweepPanel&) = delete;
    SweepPanel& operator=(const SweepPanel&) = delete;

    // Factory flash, not in rework mode, no faults.
    void Reset();
    // Faults for the next power-on; an empty object clears them. The flash is kept.
    void SetFaults(const nlohmann::json& faults);
    // Panel keys that every power-on of the sweep keeps, such as which runtimes the notebook has.
    void UseNotebook(const nlohmann::json& keys);

    std::vector<std::uint8_t> Flash(std::uint32_t from, std::size_t length) const;
    const std::filesystem::path& Folder() const { return folder_; }
    // Whether a program left a journal of its pass beside the panel file.
    // A journal waits; the previous states that verified passes keep beside it are no journal.
    bool HasJournal() const {
        std::error_code missing;
        for (const auto& entry :
             std::filesystem::directory_iterator(folder_ / "tcon-state", missing)) {
            if (entry.path().extension() == ".journal") {
                return true;
            }
        }
        return false;
    }

  private:
    std::filesystem::path folder_;
    void* controlLibrary_;
    void* displayLibrary_;
    std::filesystem::path previousFolder_;
    nlohmann::json notebook_ = nlohmann::json::object();
};

// The panel keys that make AUX call n fail, alone or with every call after it, and how a test
// names that fault.
nlohmann::json FailingCalls(std::uint64_t n, bool alone);
std::string Describe(std::uint64_t n, bool alone);

// AUX calls that the layer has made in this process so far.
std::uint64_t TransactionsMade();

// The indexes 1..count to sweep: all of a short pass; of a longer one every index near the start
// and end and around each of the given boundaries, and a seeded random choice of the rest.
std::vector<std::uint64_t> SampleIndexes(std::uint64_t count,
                                         const std::vector<std::uint64_t>& boundaries,
                                         std::size_t randomPicks, std::uint32_t seed);

}  // namespace faults

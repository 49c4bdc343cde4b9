// How far a long step (a dump, restore, verify, update, the wait for rework mode) has come, as one
// line on stderr that is rewritten in place. A person at a terminal sees the run is alive; a script
// or a log file gets nothing extra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/waiting_journal.h"

class Progress {
  public:
    // `action` starts the line ("Restoring"); `sectors` is how many the run will do.
    Progress(std::string action, std::uint32_t sectors);
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The run starts on sector number `index` (from 0), which lies at `address`: "Restoring the
    // sector at 0x00A000: 7 of 12 (58%)", the sector in hand counted as done, so that the last
    // one reads 100%.
    void Sector(std::uint32_t index, std::uint32_t address);

    // A step that is no sector: "Entering rework mode: turning SP off (40%)", `done` of the
    // `sectors` given at construction.
    void Step(const std::string& what, std::uint32_t done);

    // Takes the line away, so that what the command prints next (a failure line too) starts on a
    // clean one. A later Sector draws it again.
    void Clear();

  private:
    void Draw(const std::string& line);

    const bool shown_;
    const std::string action_;
    const std::uint32_t sectors_;
    std::size_t width_ = 0;
};

// A pass's own steps (the backup read before the first erase, the put-back) shown as the lines
// above: "Backing up: 3 of 12 sectors (25%)", each step's line cleared when the step is done.
PassProgress ShownPassProgress();

// The rework tool's run in this process, as its window drives it: rework mode, the images, the
// firmware version, then the rework or the skip record.
#pragma once

#include <cstdint>
#include <string>

namespace faults {

struct TavikRun {
    bool started;         // rework mode was acknowledged
    std::string result;   // Update.txt as written, empty when none was
    std::uint64_t calls;  // AUX calls made
};

// Removes the result file of an earlier run first.
TavikRun RunTavik();

}  // namespace faults

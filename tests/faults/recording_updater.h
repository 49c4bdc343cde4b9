// The updater's tasks run in this process, every log line kept with the number of AUX calls made
// before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater_host.h"

namespace faults {

struct LoggedLine {
    std::uint64_t callsBefore;
    std::wstring text;
};

struct ReportedError {
    std::int32_t code;
    std::int32_t gpuError;
    TconFailure failure;  // what the chip access object failed at, when the error was reported
};

struct TaskRun {
    ResultCode result;
    std::vector<LoggedLine> log;
    std::vector<ReportedError> errors;
    std::uint64_t calls;
};

// The chip's failure line of the first error the run reported, for a failed expectation's message.
std::string FirstFailure(const TaskRun& run);

// One power-on and one task, as the updater makes them: open, the task, close.
TaskRun RunUpdaterTask(std::uint16_t command, std::int32_t kind,
                       const std::vector<std::uint8_t>& image);

}  // namespace faults

// The updater's tasks run in this process: an application object that holds one image and keeps
// every log line with the number of AUX calls made before it, and a window that shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater_host.h"
#include "platform/app.h"
#include "platform/wnd.h"

namespace faults {

struct LoggedLine {
    std::uint64_t callsBefore;
    std::wstring text;
};

struct ReportedError {
    std::int32_t code;
    std::int32_t gpuError;
};

struct TaskRun {
    ResultCode result;
    std::vector<LoggedLine> log;
    std::vector<ReportedError> errors;
    std::uint64_t calls;
};

// One power-on and one task, as the updater makes them: open, the task, close.
TaskRun RunUpdaterTask(std::uint16_t command, std::int32_t kind,
                       const std::vector<std::uint8_t>& image);

}  // namespace faults

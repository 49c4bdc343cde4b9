/*
 * Runs one updater task through a host whose log and error callbacks fill a TaskRun as the task
 * reports.
 */
#include "recording_updater.h"

#include "sweep_panel.h"
#include "task_host.h"

namespace faults {
namespace {

// Keeps every log line with the AUX calls made before it, and every error report.
class RecordingUpdater : public testsupport::TaskHost {
  public:
    using TaskHost::TaskHost;

    std::int32_t WriteLog(std::wstring line) override {
        run.log.push_back({TransactionsMade() - start, std::move(line)});
        return 0;
    }
    std::int32_t ReportError(std::int32_t code, std::uint32_t) override {
        run.errors.push_back({code, Tcon().LastGpuError(), Tcon().LastFailure()});
        return 0;
    }

    TaskRun run{RC_OK, {}, {}, 0};
    // The layer's count runs on for the whole process, so each run subtracts this start, read once
    // the base class is constructed.
    const std::uint64_t start = TransactionsMade();
};

}  // namespace

std::string FirstFailure(const TaskRun& run) {
    return run.errors.empty() ? "no error reported" : Describe(run.errors.front().failure);
}

TaskRun RunUpdaterTask(std::uint16_t command, std::int32_t kind,
                       const std::vector<std::uint8_t>& image) {
    RecordingUpdater app(command, kind, image);
    app.run.result = app.RunTask();
    // Taken before the host is destroyed, so calls its destructor makes are not counted.
    app.run.calls = TransactionsMade() - app.start;
    return app.run;
}

}  // namespace faults

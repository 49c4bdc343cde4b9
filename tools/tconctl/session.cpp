#include "session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "answer.h"
#include "control_library.h"
#include "engine/tcon_protocol.h"
#include "gpuaux/aux_layer.h"
#include "gpuaux/aux_record.h"
#include "gpuaux/failure_causes.h"
#include "gpuaux/gpuaux.h"
#include "layer_report.h"
#include "platform/process_start.h"
#include "progress.h"

ResultCode Refuse(const std::string& message, ResultCode code) {
    std::fprintf(stderr, "tconctl: %s\n", message.c_str());
    if (code != RC_OK) {
        answer::NoteFailureLine(message);
    }
    return code;
}

ResultCode AnswerWritten() {
    // A standard output closed at start has been put on the null device, where every write works.
    if (platform::WasClosedAtStart(platform::StandardStream::kOutput)) {
        return Refuse("the answer could not be written to standard output: it was closed", RC_FILE);
    }
    // Output to a file or pipe waits in the buffer, so a failure shows only when it is flushed.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return RC_OK;
    }
    const int error = errno;
    return Refuse(std::string("the answer could not be written to standard output") +
                      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()),
                  RC_FILE);
}

void KeepCodeWhateverTheAnswer() {
    static_cast<void>(AnswerWritten());
}

void TellWhatTheRunLeft() {
    // Told at the opening too when it was already known; a record cut later was whole then.
    if (gpuaux::RecordCutShort()) {
        std::fprintf(stderr, "tconctl: %s\n", gpuaux::RecordProblem());
    }
    // The command's own outcome stands: what it read or wrote is as it says. What the closing
    // left is told after it, so that nobody takes "on again when it ends" for what happened.
    const gpuaux::LayerReport& report = gpuaux::Report();
    if (report.psr == gpuaux::LowPowerState::kLeftOff) {
        std::string line = gpuaux::LowPowerLeftOffAdvice(report.runtime);
        if (const std::string runtime = RuntimeFailureText(report); !runtime.empty()) {
            line += " (" + runtime + ")";
        }
        std::fprintf(stderr, "tconctl: %s\n", line.c_str());
    }
}

ResultCode Session::Fail(const std::string& what, ResultCode code) const {
    // One line, with the runtime's own word on the failure when it gave one.
    const gpuaux::LayerReport& report = gpuaux::Report();
    std::string line = what + " failed: " + Describe(tcon.LastFailure());
    if (const std::string runtime = RuntimeFailureText(report); !runtime.empty()) {
        line += "; " + runtime;
        // On Linux the library's result stands for the kernel's error; the kernel's own name
        // for it is what a person searches for.
        if (report.kernelError[0] != '\0') {
            line += std::string(", the kernel answered ") + report.kernelError;
        }
    }
    Refuse(line, code);
    // The runtime makes no AUX write for a program without administrator rights, and this
    // program does not ask for them when it starts.
    if (gpuaux::RefusedForWantOfRights(report)) {
        return Refuse(gpuaux::WantOfRightsAdvice(), RC_AUX);
    }
    return code;
}

ResultCode Session::Open() {
    if (const ResultCode r = tcon.Open(); r != RC_OK) {
        // In the words every program of ours uses for the same cause.
        const std::string cause = gpuaux::OpeningFailureCause(tcon.LastGpuError());
        if (tcon.LastGpuError() == kGpuPanelInUse || tcon.LastGpuError() == kGpuPanelLockFailed) {
            return Refuse(cause, r);
        }
        const gpuaux::LayerReport& report = gpuaux::Report();
        if (tcon.LastGpuError() == kGpuNoDevice) {
            Refuse(cause, r);
        }
        if (tcon.LastGpuError() == kGpuNoOutput && !report.panelFound) {
            std::fprintf(stderr, "tconctl: %s. Outputs seen:\n%s", cause.c_str(),
                         OutputsTable(report).c_str());
        }
        return Fail("opening the GPU AUX layer", r);
    }
    const gpuaux::LayerReport& opened = gpuaux::Report();
    if (LowPowerWorthTelling(opened)) {
        Refuse(std::string(opened.runtime->lowPowerSubject) + ": " + LowPowerText(opened), RC_OK);
    }
    // Told, and the command goes on without it.
    if (const std::string problem = gpuaux::RecordProblem(); !problem.empty()) {
        std::fprintf(stderr, "tconctl: %s\n", problem.c_str());
    }
    return RC_OK;
}

ResultCode Session::OpenForFlash() {
    if (const ResultCode r = Open(); r != RC_OK) {
        return r;
    }
    return EnsureReworkMode();
}

ResultCode Session::EnsureReworkMode() {
    std::int32_t inMode = 0;
    if (const ResultCode r = tcon.CheckReworkMode(inMode); r != RC_OK) {
        return Fail("querying rework mode", r);
    }
    if (inMode == 1) {
        return RC_OK;
    }
    // On standard error, as every line that is not the command's answer: a --json object must be
    // alone on standard output.
    std::fprintf(
        stderr,
        "tconctl: the TCON is not in rework mode: turning SP off and entering rework mode\n");
    // The wait for SP to settle is the longest step of a command (about 13 s on a real panel);
    // its passes are counted against their limit, and the step ends at 100% however early the
    // status settled.
    const auto passes = static_cast<std::uint32_t>(protocol::updater::kSpOffPassLimit);
    Progress progress("Entering rework mode", passes + 1);
    const ResultCode off = tcon.TurnOffSP([&](std::int32_t passesLeft) {
        progress.Step("turning SP off", passes - static_cast<std::uint32_t>(passesLeft));
    });
    if (off != RC_OK) {
        progress.Clear();
        return Fail("turning SP off", off);
    }
    progress.Step("asking the TCON for it", passes);
    const ResultCode set = tcon.SetReworkMode();
    if (set == RC_OK) {
        progress.Step("done", passes + 1);
    }
    progress.Clear();
    if (set != RC_OK) {
        return Fail("entering rework mode", set);
    }
    return RC_OK;
}

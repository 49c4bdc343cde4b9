#include "updater/failure_words.h"

#include <cstdio>

#include "gpuaux/aux_layer.h"
#include "gpuaux/failure_causes.h"
#include "gpuaux/gpuaux.h"
#include "platform/text.h"

namespace {

// A name as the log and the window show it: a control character would end a log line early, or
// move the cursor of the terminal that draws the window; \xHH as the command line line shows it.
std::string Shown(const std::string& name) {
    return platform::ShownOnOneLine(name);
}

std::string TaskCause(ResultCode code) {
    // The runtime's refusal for want of rights fails whichever step it meets first; named as
    // what it is, not as the step (a rework mode that "could not be entered").
    if (gpuaux::RefusedForWantOfRights(gpuaux::Report())) {
        return gpuaux::WantOfRightsAdvice();
    }
    switch (code) {
        case RC_INVALID:
            return "a transfer, page size or poll count was out of range";
        case RC_FILE:
            return "the version file could not be written in the current folder (a read-only "
                   "folder, a full disk, or a folder under its name)";
        case RC_AUX:
            return "an AUX transfer to the panel failed (the link, or the graphics runtime, "
                   "refused it)";
        case RC_NOT_OPEN:
            return "the AUX layer to the panel is not open";
        case RC_TIMEOUT:
            return "the TCON stayed busy and did not answer in time";
        case RC_NULL:
            return "no data buffer, or no window, was given to the task";
        case RC_REWORK_MODE:
            return "the TCON could not be brought into rework mode";
        case RC_VERIFY:
            return "the flash read back differs from the image";
        case RC_JOURNAL:
            return "no backup of the sectors to erase could be kept in the journal, so nothing was "
                   "erased (the run log says why)";
        case RC_CLOSED_EARLY:
            return "the window was closed before its task ran: nothing was done";
        case RC_NO_WINDOW:
            return "the update found no window";
        default:
            return "the task failed";
    }
}

}  // namespace

std::string CauseInWords(FailureStage stage, ResultCode code, int layerCode,
                         const std::string& name) {
    const std::string image = Shown(name);
    switch (stage) {
        case FailureStage::kCommandLine:
            return "the command line is not one zelvo takes: /f IMAGE.vec, /cfg /f IMAGE.vec, "
                   "or /version with /cfg, /fw or /f IMAGE.vec; nothing was done";
        case FailureStage::kOpening: {
            // A panel that another program holds is that; otherwise a machine that reaches no
            // panel says why, the way every program of ours says it.
            std::string cause;
            if (layerCode != kGpuPanelInUse && layerCode != kGpuPanelLockFailed) {
                cause = gpuaux::NoPanelReachableCause();
            }
            if (cause.empty()) {
                cause = gpuaux::OpeningFailureCause(layerCode);
            }
            return cause.empty() ? "the GPU AUX layer to the panel could not be opened" : cause;
        }
        case FailureStage::kImage:
            switch (code) {
                case RC_FILE:
                    return "the image " + image +
                           " could not be opened, is not a regular file, or is not text; nothing "
                           "was sent to the panel";
                case RC_NO_BUFFERS:
                    return "the image buffers could not be allocated; nothing was sent to the "
                           "panel";
                case RC_IMAGE_SIZE:
                    return "the image " + image +
                           " is too long, or shorter than its length field says (a configuration "
                           "image needs /cfg); nothing was sent to the panel";
                case RC_CFG_SIGNATURE:
                    return "the image " + image +
                           " does not begin with the configuration signature 0xA5 0xF0 (a code "
                           "image is written without /cfg); nothing was sent to the panel";
                default:
                    return "the image " + image + " was refused; nothing was sent to the panel";
            }
        case FailureStage::kTask:
            break;
    }
    return TaskCause(code);
}

std::string FailureLine(ResultCode code, const std::string& cause) {
    return "Failed (exit code " + std::to_string(code) + "): " + cause;
}

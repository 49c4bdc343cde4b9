// Zelvo: the unattended panel firmware updater. One pass per process; the exit code is its only
// outcome.
#include "engine/result_codes.h"
#include "platform/process_start.h"
#include "platform/stop_request.h"
#include "updater/zelvo_app.h"

namespace {

CZelvoApp theApp;

}  // namespace

int main(int argc, char** argv) {
    if (!platform::PrepareProcess()) {
        return RC_FILE;
    }
    // A request to stop closes the window: before the task the pass ends with nothing done, once
    // the task runs it finishes first.
    const platform::StopRequestsHeld stopsCloseTheWindow;
    return RunApplication(argc, argv);
}

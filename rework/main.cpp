// Tavik: the unattended rework tool. Rewrites a panel whose firmware is older than the images it
// carries and records pass, fail or skip in Update.txt.
#include "platform/process_start.h"
#include "platform/stop_request.h"
#include "rework/tavik_app.h"

namespace {

CTavikApp theApp;

}  // namespace

int main(int argc, char** argv) {
    if (!platform::PrepareProcess()) {
        return kExitNotStarted;
    }
    // A request to stop closes the window: before the rework nothing is done, once it runs it
    // finishes first.
    const platform::StopRequestsHeld stopsCloseTheWindow;
    theApp.m_bCarriesSampleImages = TAVIK_CARRIES_SAMPLE_IMAGES != 0;
    return RunApplication(argc, argv);
}

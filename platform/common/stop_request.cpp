// The part of holding off requests to stop that is the same on every platform; how a request
// arrives is each platform's own.
#include "platform/stop_request.h"

#include "stop_request_state.h"

namespace platform {

namespace stop_state {
std::atomic<int> held{0};
std::atomic<bool> requested{false};
std::atomic<bool> noticeWritten{false};
std::atomic<const char*> notice{nullptr};
}  // namespace stop_state

StopRequestsHeld::StopRequestsHeld(const char* notice) {
    if (stop_state::held.fetch_add(1) == 0) {
        stop_state::notice.store(notice);
        stop_state::noticeWritten.store(false);
    }
}

StopRequestsHeld::~StopRequestsHeld() {
    if (stop_state::held.fetch_sub(1) == 1) {
        stop_state::notice.store(nullptr);
    }
}

bool StopRequested() {
    return stop_state::requested.load();
}

void TakeStopRequest() {
    stop_state::requested.store(false);
}

}  // namespace platform

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/process_start.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

bool g_closedAtStart[3] = {};

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Opening takes the lowest free number, so filling 0, 1 and 2 in turn gives each its own.
bool OpenOnNullDevice(int fd) {
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) {
        return false;
    }
    if (opened == fd) {
        return true;
    }
    const bool moved = ::dup2(opened, fd) == fd;
    ::close(opened);
    return moved;
}

}  // namespace

bool PrepareProcess() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsOpen(fd)) {
            if (!OpenOnNullDevice(fd)) {
                return false;
            }
            g_closedAtStart[fd] = true;
        }
    }
    // Both would end the process where a failed write is what every caller already handles: a
    // closed pipe on stdout or stderr (EPIPE), a write crossing `ulimit -f` (EFBIG). Ignored
    // dispositions pass to programs we start, but ours start none.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    CatchStopRequests();
    return true;
}

bool WasClosedAtStart(StandardStream stream) {
    return g_closedAtStart[static_cast<int>(stream)];
}

}  // namespace platform

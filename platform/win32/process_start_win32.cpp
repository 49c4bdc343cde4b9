// A program started without standard handles (a GUI parent, a service, a closed console) has no
// descriptors 0, 1 and 2 in the C runtime and may have handle values that no longer name
// anything; a file we open could take either, and receive what is printed for a person.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/process_start.h"
#include "platform/stop_request.h"

namespace platform {
namespace {

bool g_closedAtStart[3] = {};

bool NamesAnything(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

HANDLE OpenNullDevice() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_EXISTING, 0, nullptr);
}

bool OpenDescriptorOnNullDevice(int fd) {
    const int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened < 0) {
        return false;
    }
    if (opened == fd) {
        return true;
    }
    const bool moved = _dup2(opened, fd) == 0;
    _close(opened);
    return moved;
}

}  // namespace

bool PrepareProcess() {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int stream = 0; stream <= 2; ++stream) {
        if (!NamesAnything(GetStdHandle(kinds[stream]))) {
            const HANDLE null = OpenNullDevice();
            if (null == INVALID_HANDLE_VALUE || !SetStdHandle(kinds[stream], null)) {
                return false;
            }
            g_closedAtStart[stream] = true;
        }
    }
    for (int fd = 0; fd <= 2; ++fd) {
        // -2 is the runtime's mark for a descriptor with no handle behind it.
        const intptr_t handle = _get_osfhandle(fd);
        if (handle == -1 || handle == -2) {
            if (!OpenDescriptorOnNullDevice(fd)) {
                return false;
            }
            g_closedAtStart[fd] = true;
        }
    }
    // Windows raises no signal for a closed pipe or a full disk; a failed write is all there is.
    CatchStopRequests();
    return true;
}

bool WasClosedAtStart(StandardStream stream) {
    return g_closedAtStart[static_cast<int>(stream)];
}

}  // namespace platform

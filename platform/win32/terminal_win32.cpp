// _isatty answers yes for every character device, NUL included, so a run with its input from NUL
// would wait for an answer that never comes; only a console has a console mode.
#include <windows.h>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(StandardStream stream) {
    DWORD which = STD_ERROR_HANDLE;
    switch (stream) {
        case StandardStream::kInput:
            which = STD_INPUT_HANDLE;
            break;
        case StandardStream::kOutput:
            which = STD_OUTPUT_HANDLE;
            break;
        case StandardStream::kError:
            which = STD_ERROR_HANDLE;
            break;
    }
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

void DiscardTypedAhead() {
    if (IsTerminal(StandardStream::kInput)) {
        FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    }
}

}  // namespace platform

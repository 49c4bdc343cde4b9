/*
 * Tells whether a standard stream is a terminal, and drops what was typed there but not yet read;
 * input from a pipe or a file is left alone.
 */
#include <termios.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(StandardStream stream) {
    switch (stream) {
        case StandardStream::kInput:
            return ::isatty(STDIN_FILENO) != 0;
        case StandardStream::kOutput:
            return ::isatty(STDOUT_FILENO) != 0;
        case StandardStream::kError:
            return ::isatty(STDERR_FILENO) != 0;
    }
    return false;
}

void DiscardTypedAhead() {
    if (::isatty(STDIN_FILENO) != 0) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

}  // namespace platform

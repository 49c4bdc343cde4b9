#include "unseen_window.h"

// The desktop shows the window whatever the standard streams are.
FailedWindowStart FailedWindowStartWithoutTerminal() {
    return {2, true};
}

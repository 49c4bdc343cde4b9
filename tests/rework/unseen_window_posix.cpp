#include "unseen_window.h"

// Without a terminal the window is drawn nowhere.
FailedWindowStart FailedWindowStartWithoutTerminal() {
    return {7, false};
}

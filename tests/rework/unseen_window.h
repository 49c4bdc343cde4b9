// How tavik, started with its standard streams on files as a script starts it, ends a run whose
// window start failed: where nobody can see the window it must not wait on it.
#pragma once

struct FailedWindowStart {
    int exitCode;
    bool waitsForAClose;  // the window stays open until the test closes it
};

FailedWindowStart FailedWindowStartWithoutTerminal();

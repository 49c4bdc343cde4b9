// What every program of ours does first, before it opens any file or the panel.
#pragma once

#include "platform/terminal.h"

namespace platform {

// Makes the process safe from what it was started with and from what its surroundings send it:
// - standard input, output and error are open: one that was closed is opened on the null device,
//   so that no file of ours (a lock, the panel, a log) takes its number and receives what is
//   printed for a person;
// - a write past a file-size limit, or into a pipe nobody reads, fails like any failed write
//   instead of ending the process;
// - the requests to stop (see stop_request.h) are caught from here on.
// False when the null device cannot be opened; the program must then end without touching
// anything.
[[nodiscard]] bool PrepareProcess();

// Whether PrepareProcess found `stream` closed and put the null device there: what is written to
// it reaches nobody, and a program whose answer is its output must not call that a success.
bool WasClosedAtStart(StandardStream stream);

}  // namespace platform

// Whether a standard stream is a person's terminal: a console tool asks before it acts and draws
// progress only there, and keeps its output plain for a script or a file.
#pragma once

namespace platform {

enum class StandardStream { kInput, kOutput, kError };

bool IsTerminal(StandardStream stream);

}  // namespace platform

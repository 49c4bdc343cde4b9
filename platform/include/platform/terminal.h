// Whether a standard stream is a person's terminal: a console tool asks before it acts and draws
// progress only there, and keeps its output plain for a script or a file.
#pragma once

namespace platform {

enum class StandardStream { kInput, kOutput, kError };

bool IsTerminal(StandardStream stream);

// Throws away what was typed on the terminal of standard input and not read yet, so that a key
// pressed before a question was asked (a "y" meant for something else) cannot answer it. Nothing
// when standard input is not a terminal: a script's piped answer is its answer.
void DiscardTypedAhead();

}  // namespace platform

// The question a command that erases flash asks first.
#pragma once

#include <string>

#include "engine/result_codes.h"

// Only an explicit yes from a person at a terminal proceeds. Without a terminal there is nobody to
// answer: waiting would hang a script, and taking an empty answer as yes would erase flash that
// nobody agreed to, so the run needs --yes there. `command` names it in the refusal.
ResultCode Confirm(const std::string& command, const std::string& question);

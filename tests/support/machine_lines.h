// What the programs say about the machine they run on: its power source ("[Power]") and what
// of sleep and shut-down could not be held off ("[Hold]"). Those lines differ from one machine to
// the next (a notebook, a container without a system bus), so a test that compares a program's
// whole output compares it without them; the tests of the hold read them as written.
#pragma once

#include <string>

namespace testsupport {

std::string WithoutMachineLines(const std::string& text);

}  // namespace testsupport

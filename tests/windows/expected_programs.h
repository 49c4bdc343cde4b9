// What each program file must carry. The window's layout comes from the header that the program
// builds its window from, so that the resource and the code cannot drift apart unseen.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialog.h"

struct ExpectedProgram {
    std::string name;
    std::wstring fileName;
    const DialogTemplate* dialog;
    int fontPointSize;
    int iconId;
    std::array<std::uint16_t, 4> version;
    std::wstring productName;
    std::wstring description;
    std::vector<std::string> exports;  // sorted
};

// Test output names the program rather than dumping its bytes.
inline void PrintTo(const ExpectedProgram& program, std::ostream* out) {
    *out << program.name;
}

ExpectedProgram ExpectedZelvo();
ExpectedProgram ExpectedTavik();

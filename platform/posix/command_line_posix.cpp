/*
 * Keeps the process's arguments as wide strings, stored by SetProcessArguments, which has to run
 * before the two readers have anything to return.
 */
#include <vector>

#include "platform/command_line.h"
#include "platform/text.h"

namespace platform {
namespace {

std::vector<std::wstring>& Arguments() {
    static std::vector<std::wstring> arguments;
    return arguments;
}

}  // namespace

void SetProcessArguments(int argc, char** argv) {
    // A repeated call replaces the list instead of adding to it.
    Arguments().clear();
    for (int i = 0; i < argc; ++i) {
        Arguments().push_back(FromNarrow(argv[i]));
    }
}

std::wstring ProcessCommandLine() {
    return QuoteCommandLine(Arguments());
}

std::optional<std::vector<std::wstring>> CommandLineArguments() {
    // Empty before anything was stored, and also after an argc of 0.
    if (Arguments().empty()) {
        return std::nullopt;
    }
    return Arguments();
}

}  // namespace platform

#include "machine_lines.h"

#include <sstream>

namespace testsupport {

std::string WithoutMachineLines(const std::string& text) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[Power] ") == std::string::npos &&
            line.find("[Hold] ") == std::string::npos) {
            kept += line;
            if (!lines.eof()) {
                kept += '\n';
            }
        }
    }
    return kept;
}

}  // namespace testsupport

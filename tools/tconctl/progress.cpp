#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/terminal.h"

Progress::Progress(std::string action, std::uint32_t sectors)
    : shown_(platform::IsTerminal(platform::StandardStream::kError)),
      action_(std::move(action)),
      sectors_(sectors) {}

void Progress::Clear() {
    if (shown_ && width_ > 0) {
        // Blanks rather than an erase sequence: a Windows console without virtual-terminal
        // processing would print the sequence as text.
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
        std::fflush(stderr);
        width_ = 0;
    }
}

void Progress::Sector(std::uint32_t index, std::uint32_t address) {
    if (!shown_ || sectors_ == 0) {
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s the sector at 0x%06X: %u of %u (%u%%)", action_.c_str(),
                  address, index + 1, sectors_, (index + 1) * 100 / sectors_);
    Draw(line);
}

void Progress::Step(const std::string& what, std::uint32_t done) {
    if (!shown_ || sectors_ == 0) {
        return;
    }
    Draw(action_ + ": " + what + " (" + std::to_string(std::min(done, sectors_) * 100 / sectors_) +
         "%)");
}

void Progress::Draw(const std::string& line) {
    // A shorter line than the last one would leave the end of the last one standing.
    const int pad = width_ > line.size() ? static_cast<int>(width_ - line.size()) : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), pad, "");
    std::fflush(stderr);
    width_ = std::max(width_, line.size());
}

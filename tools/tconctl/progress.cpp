#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <memory>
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

PassProgress ShownPassProgress() {
    // The line of the step under way; a new step starts a line of its own.
    auto shown = std::make_shared<std::unique_ptr<Progress>>();
    auto step = std::make_shared<std::string>();
    return [shown, step](const char* name, std::uint32_t done, std::uint32_t total) {
        if (*shown == nullptr || *step != name) {
            *step = name;
            *shown = std::make_unique<Progress>(name, total);
        }
        (*shown)->Step(std::to_string(done) + " of " + std::to_string(total) +
                           (total == 1 ? " sector" : " sectors"),
                       done);
        if (done >= total) {
            shown->reset();
        }
    };
}

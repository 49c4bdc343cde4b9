#include "confirm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "platform/terminal.h"
#include "session.h"

ResultCode Confirm(const std::string& command, const std::string& question) {
    if (!platform::IsTerminal(platform::StandardStream::kInput)) {
        return Refuse(command + " erases the flash; give --yes to confirm when not at a terminal",
                      RC_INVALID);
    }
    // Only what is typed once the question shows answers it.
    platform::DiscardTypedAhead();
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::fputc('\n', stderr);  // input ended without a line: the refusal gets a line of its own
    }
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
    answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (answer != "y" && answer != "yes") {
        return Refuse("not confirmed; nothing was written", RC_INVALID);
    }
    return RC_OK;
}

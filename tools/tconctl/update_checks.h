// What tconctl update checks before it asks and before it erases: the image (read once, its
// digest, the loader's checks) and whether its version may replace the panel's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

class Session;

struct UpdatePlan {
    std::uint32_t from = 0;
    std::vector<std::uint8_t> bytes;
    std::int32_t kind = 0;
    std::uint16_t imageVersion = 0;
    std::string sha256;
    std::string question;  // for the person at the terminal, with both versions and the SHA-256
};

// Loads and checks the image (read once, its digest, the loader's checks), before the panel is
// opened. A refusal has its line and its code.
ResultCode LoadUpdateImage(const UpdateRequest& request, UpdatePlan& plan);

// Reads the panel's version of what the image replaces through an open session, refuses an older
// or the same version unless allowed, and fills in the question.
ResultCode CheckUpdateVersions(const UpdateRequest& request, Session& session, UpdatePlan& plan);

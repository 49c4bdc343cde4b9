// Every exit code tconctl can end with: the engine's result codes that its commands can meet. Its
// reference page lists exactly these, and a test holds the two together, so a new way to fail
// cannot reach the people who service panels without a meaning they can look up.
#pragma once

#include <algorithm>
#include <iterator>

#include "engine/result_codes.h"

inline constexpr ResultCode kTconctlExitCodes[] = {
    RC_OK,           RC_INVALID,         RC_FILE,      RC_NO_BUFFERS,        RC_IMAGE_SIZE,
    RC_AUX,          RC_NOT_OPEN,        RC_TIMEOUT,   RC_CFG_SIGNATURE,     RC_VERIFY,
    RC_CLOSED_EARLY, RC_JOURNAL,         RC_PUT_BACK,  RC_NOT_PUT_BACK,      RC_NOT_AN_IMAGE,
    RC_DIGEST,       RC_VERSION_REFUSED, RC_LOW_POWER, RC_NO_PREVIOUS_STATE,
};

inline bool IsTconctlExitCode(ResultCode code) {
    return std::find(std::begin(kTconctlExitCodes), std::end(kTconctlExitCodes), code) !=
           std::end(kTconctlExitCodes);
}

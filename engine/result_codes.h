// Result codes of the panel flash engine. The updater's exit code is one of them, so their values
// are fixed: update packages compare against them.
#pragma once

#include <cstdint>

using ResultCode = std::int32_t;

inline constexpr ResultCode RC_OK = 0;
inline constexpr ResultCode RC_INVALID = 1;
inline constexpr ResultCode RC_FILE = 2;
inline constexpr ResultCode RC_NO_BUFFERS = 3;
inline constexpr ResultCode RC_IMAGE_SIZE = 4;
inline constexpr ResultCode RC_AUX = 5;
inline constexpr ResultCode RC_NOT_OPEN = 6;
inline constexpr ResultCode RC_TIMEOUT = 7;
inline constexpr ResultCode RC_NULL = 9;
inline constexpr ResultCode RC_CFG_SIGNATURE = 10;
inline constexpr ResultCode RC_REWORK_MODE = 11;
inline constexpr ResultCode RC_VERIFY = 12;  // the flash read back differs from the image
// The window was closed (Enter, Esc, a request to stop) before its task ran: nothing was done; for
// tconctl, a restore that the system was ending stopped before its next sector, protected again.
inline constexpr ResultCode RC_CLOSED_EARLY = 13;
// The backup of the sectors a pass erases could not be kept in the journal (or does not read back
// from it): nothing was erased.
inline constexpr ResultCode RC_JOURNAL = 14;
// tconctl update: not updated, and the panel was put back as it was and verified.
inline constexpr ResultCode RC_PUT_BACK = 15;
// tconctl update: not updated and not put back either; the journal stays for tconctl recover.
inline constexpr ResultCode RC_NOT_PUT_BACK = 16;
// The file named as an image is no image: a record that is no byte (a saved error page, a table,
// "7F zz"). Nothing was sent to erase or program.
inline constexpr ResultCode RC_NOT_AN_IMAGE = 17;
// The image does not match its SHA-256 digest, or its digest file cannot be read or is not in the
// form sha256sum writes: a damaged or cut copy. Nothing was erased.
inline constexpr ResultCode RC_DIGEST = 18;
// tconctl update: the image carries an older version than the panel's (without --allow-older),
// or the same (without --allow-reinstall). Nothing was erased.
inline constexpr ResultCode RC_VERSION_REFUSED = 19;
// On battery below the threshold and not charging: nothing was erased; a later run, plugged in,
// can make the pass.
inline constexpr ResultCode RC_LOW_POWER = 20;
// tconctl rollback: no previous state of the panel in front is kept (none was, or only other
// panels'). Nothing was written.
inline constexpr ResultCode RC_NO_PREVIOUS_STATE = 21;
inline constexpr ResultCode RC_NO_WINDOW = -1;

// The name of a code ("RC_AUX"), or "RC_UNKNOWN".
const char* ResultCodeName(ResultCode code);

/*
 * Looks up the system's message, trims its line end and falls back to the number.
 */
#include "system_error_text.h"

namespace platform {

std::string SystemErrorText(DWORD error) {
    char text[256] = {};
    // Inserts are ignored because no arguments are passed; a failed lookup returns 0, leaving
    // reason empty.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(error) : reason;
}

}  // namespace platform

/*
 * Converts between UTF-16 and the ANSI code page, and passes lines to the debugger. Each
 * conversion calls the API twice: once without a buffer for the size, then to fill a string of
 * that size.
 */
#include <windows.h>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace platform {

// No flags and no default character: a character without an ANSI form makes the conversion fail
// instead of silently naming another file.
std::optional<std::string> ToNarrow(const std::wstring& text) {
    // The API fails on a zero length, which would otherwise read as an unconvertible text.
    if (text.empty()) {
        return std::string();
    }
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
    return narrow;
}

std::wstring FromNarrow(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    // A failed conversion gives size 0 and so an empty string; unlike ToNarrow, it is not reported
    // separately.
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

void DebugOutput(const std::wstring& line) {
    OutputDebugStringW(line.c_str());
}

}  // namespace platform

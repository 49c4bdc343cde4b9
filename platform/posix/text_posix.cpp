#include <cstdlib>
#include <cwchar>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace platform {

std::optional<std::string> ToNarrow(const std::wstring& text) {
    std::mbstate_t state{};
    const wchar_t* source = text.c_str();
    const std::size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
    if (length == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    std::string narrow(length, '\0');
    source = text.c_str();
    state = std::mbstate_t{};
    std::wcsrtombs(narrow.data(), &source, length, &state);
    return narrow;
}

std::wstring FromNarrow(const std::string& text) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    const std::size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<std::size_t>(-1)) {
        // Not valid in the locale's encoding: keep the bytes as they are, one character each.
        return std::wstring(text.begin(), text.end());
    }
    std::wstring wide(length, L'\0');
    source = text.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    return wide;
}

void DebugOutput(const std::wstring&) {}

}  // namespace platform

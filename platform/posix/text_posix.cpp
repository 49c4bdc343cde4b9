#include <climits>
#include <cstdlib>
#include <cwchar>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace platform {

// A POSIX file name is bytes, whatever the locale says of them: services and cron run under the C
// locale, where every byte above 0x7F is invalid. A byte that does not decode is kept as one of
// the low surrogates U+DC80 to U+DCFF, which no decoded text holds, and turns back into the same
// byte on the way out, so a name given on the command line opens the very file it named.
namespace {

constexpr wchar_t kEscapedByteBase = 0xDC00;

bool IsEscapedByte(wchar_t c) {
    return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF;
}

}  // namespace

std::optional<std::string> ToNarrow(const std::wstring& text) {
    std::string narrow;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (const wchar_t c : text) {
        if (IsEscapedByte(c)) {
            narrow += static_cast<char>(c - kEscapedByteBase);
            continue;
        }
        const std::size_t length = std::wcrtomb(bytes, c, &state);
        if (length == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        narrow.append(bytes, length);
    }
    return narrow;
}

std::wstring FromNarrow(const std::string& text) {
    std::wstring wide;
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < text.size()) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            const auto byte = static_cast<unsigned char>(text[at]);
            wide += byte < 0x80 ? static_cast<wchar_t>(byte)
                                : static_cast<wchar_t>(kEscapedByteBase + byte);
            state = std::mbstate_t{};
            ++at;
            continue;
        }
        wide += c;
        at += length == 0 ? 1 : length;  // an embedded NUL counts one byte
    }
    return wide;
}

void DebugOutput(const std::wstring&) {}

}  // namespace platform

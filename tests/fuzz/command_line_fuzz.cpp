// Any command line Windows could hand the updater: split as CommandLineToArgvW splits it, then
// parsed. The splitter must undo the platform's quoting, and the parser must only ever answer
// with a consistent verdict.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater_host.h"
#include "platform/command_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "updater/command_line.h"

namespace {

using Arguments = std::vector<std::wstring>;

// UTF-8 where the bytes form it, else each byte as the character of its value, as the platform
// reads a narrow argument that is not valid in the locale's encoding.
std::wstring Decode(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t lead = data[at];
        const std::size_t extra = lead >= 0xF0 && lead <= 0xF4   ? 3
                                  : lead >= 0xE0 && lead <= 0xEF ? 2
                                  : lead >= 0xC2 && lead <= 0xDF ? 1
                                                                 : 0;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = at + extra < size;
        for (std::size_t i = 1; valid && i <= extra; ++i) {
            valid = (data[at + i] & 0xC0) == 0x80;
            c = c << 6 | (data[at + i] & 0x3F);
        }
        valid = valid && (c >= 0xD800 ? c > 0xDFFF && c <= 0x10FFFF : true) &&
                c >= (extra == 3   ? 0x10000u
                      : extra == 2 ? 0x800u
                                   : 0u);
        if (extra > 0 && valid) {
            text += static_cast<wchar_t>(c);
            at += extra + 1;
        } else {
            text += static_cast<wchar_t>(lead);
            ++at;
        }
    }
    return text;
}

void CheckParsed(const Arguments& arguments) {
    const ParsedCommand parsed = ParseArguments(arguments);
    constexpr std::uint16_t known = CMD_CFG | CMD_FW | CMD_VERSION | CMD_FILE | CMD_VEC;
    FUZZ_CHECK(parsed.result == 0 || parsed.result == 1);
    FUZZ_CHECK((parsed.command & ~known) == 0);
    FUZZ_CHECK(parsed.counted == (arguments.size() >= 2 && arguments.size() <= 5));
    FUZZ_CHECK(parsed.imagePath.size() < kImagePathBytes);
    if (!parsed.counted) {
        FUZZ_CHECK(parsed.result == 1 && parsed.command == 0 && parsed.imagePath.empty());
    }
    FUZZ_CHECK(parsed.imagePath.empty() || (parsed.command & CMD_VEC) != 0);
    if (parsed.result == 0) {
        const bool file = (parsed.command & CMD_FILE) != 0;
        FUZZ_CHECK(file == ((parsed.command & CMD_VEC) != 0));
        FUZZ_CHECK(file || (parsed.command & CMD_VERSION) != 0);
        FUZZ_CHECK(file == !parsed.imagePath.empty());
    }
}

void CheckRoundTrip(const Arguments& arguments) {
    FUZZ_CHECK(platform::SplitCommandLine(platform::QuoteCommandLine(arguments)) == arguments);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // As a program started in a UTF-8 locale, so that image names outside ASCII can be narrowed.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = Decode(data, size);

    // A Windows command line ends at its first NUL; the rest is read as a further line.
    const std::wstring line = text.substr(0, text.find(L'\0'));
    const Arguments split = platform::SplitCommandLine(line);
    FUZZ_CHECK(split.empty() == line.empty());
    for (std::size_t i = 1; i < split.size(); ++i) {
        FUZZ_CHECK(split[i].find_first_of(L" \t") == std::wstring::npos ||
                   line.find(L'"') != std::wstring::npos);
    }
    // An unquoted program name may keep a quote, which no quoted line can give back.
    if (split.empty() || split[0].find(L'"') == std::wstring::npos) {
        CheckRoundTrip(split);
    }
    CheckParsed(split);

    // The same bytes read as an argument list, NUL-separated; a program name cannot hold a
    // quote, so quotes are dropped from it.
    Arguments listed(1);
    for (const wchar_t c : text) {
        if (c == L'\0') {
            listed.emplace_back();
        } else if (c != L'"' || listed.size() > 1) {
            listed.back() += c;
        }
    }
    CheckRoundTrip(listed);
    CheckParsed(listed);
    return 0;
}

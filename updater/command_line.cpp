#include "updater/command_line.h"

#include <algorithm>

#include "engine/updater_host.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kMaxArguments = 4;

// Options are recognised without regard to the case of A to Z or to spaces inside them.
std::wstring Normalised(const std::wstring& argument) {
    std::wstring text;
    for (const wchar_t c : argument) {
        if (c == L' ') {
            continue;
        }
        text += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    return text;
}

}  // namespace

ParsedCommand ParseArguments(const std::optional<std::vector<std::wstring>>& arguments) {
    ParsedCommand parsed;
    if (!arguments || arguments->size() < 2 || arguments->size() > kMaxArguments + 1) {
        return parsed;
    }
    parsed.counted = true;
    bool nameFits = true;
    for (std::size_t i = 1; i < arguments->size(); ++i) {
        const std::wstring& argument = (*arguments)[i];
        const std::wstring option = Normalised(argument);
        if (option == L"/cfg")
            parsed.command |= CMD_CFG;
        if (option == L"/fw")
            parsed.command |= CMD_FW;
        if (option == L"/version")
            parsed.command |= CMD_VERSION;
        if (option == L"/f")
            parsed.command |= CMD_FILE;
        if (option.find(L".vec") != std::wstring::npos) {
            parsed.command |= CMD_VEC;
            // The file name keeps its own spelling: folding it would make names with spaces,
            // and names with capitals on case-sensitive file systems, unusable.
            const auto narrow = platform::ToNarrow(argument);
            nameFits = narrow && narrow->size() + 1 <= kImagePathBytes;
            parsed.imagePath = nameFits ? *narrow : std::string();
        }
    }
    const bool file = (parsed.command & CMD_FILE) != 0;
    const bool image = (parsed.command & CMD_VEC) != 0;
    // Neither an image to write nor a version to read: nothing the update may run on.
    const bool nothingToDo = !file && (parsed.command & CMD_VERSION) == 0;
    parsed.result = (file != image || !nameFits || nothingToDo) ? 1 : 0;
    return parsed;
}

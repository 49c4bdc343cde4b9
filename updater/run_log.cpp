#include "updater/run_log.h"

#include <span>

#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/regular_file.h"
#include "platform/text.h"

void SinkLogLine(const std::wstring& line) {
    platform::DebugOutput(line);
    static const auto file = platform::GetEnv("ZELVO_LOG");
    if (!file || file->empty()) {
        return;
    }
    // A pass must never wait on its log, nor append it through a link that someone planted in
    // the log's folder: the opening does not wait and does not follow a final link, and only a
    // regular file, as opened, is written. A line that cannot be written changes nothing.
    platform::RegularFile log =
        platform::RegularFile::Open(*file, platform::FileAccess::kAppend,
                                    platform::FinalLink::kRefuse, platform::WhenMissing::kCreate);
    if (log.IsOpen()) {
        const std::string text = platform::ToUtf8(line);
        log.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
}

std::wstring EscapeControlCharacters(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            escaped += platform::FormatW(L"\\x%02X", static_cast<unsigned>(c));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

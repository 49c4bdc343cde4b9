#include "updater/run_log.h"

#include <filesystem>
#include <fstream>

#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/text.h"

void SinkLogLine(const std::wstring& line) {
    platform::DebugOutput(line);
    static const auto file = platform::GetEnv("ZELVO_LOG");
    if (!file || file->empty()) {
        return;
    }
    // Opening a FIFO or a device would wait for a reader, and a pass must never wait on its log:
    // only a regular file, or a name not yet taken, is written.
    std::error_code ec;
    const auto status = std::filesystem::status(*file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return;
    }
    std::ofstream out(*file, std::ios::binary | std::ios::app);
    out << platform::ToUtf8(line);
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

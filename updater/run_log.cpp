#include "updater/run_log.h"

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
    std::ofstream out(*file, std::ios::binary | std::ios::app);
    out << platform::ToUtf8(line);
}

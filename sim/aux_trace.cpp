/*
 * Turns each AUX call into one line of text and appends it to the panel's trace file.
 * FormatTraceLine builds the line without touching the file; TraceFile opens its file once, in the
 * constructor, and Append and AppendNote add the newline and write to it.
 */
#include "sim/aux_trace.h"

#include <cstdio>

#include "sim/panel_file_error.h"

namespace tcon_sim {

std::string FormatTraceLine(const AuxTraceEntry& entry) {
    char head[32];
    std::snprintf(head, sizeof head, "%c %05X %u", entry.write ? 'W' : 'R',
                  static_cast<unsigned>(entry.address), static_cast<unsigned>(entry.size));
    std::string line = head;
    for (const std::uint8_t byte : entry.bytes) {
        // Room for exactly a space, two hex digits and the terminating zero: byte 0x0E gives "
        // 0E".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    line += entry.ok ? " ok" : " fail";
    if (entry.i2c) {
        line += " i2c";
    }
    if (entry.elsewhere) {
        line += " adapter " + std::to_string(entry.elsewhere->first) + " output " +
                std::to_string(entry.elsewhere->second);
    }
    return line;
}

// Never through a link: a link planted as the trace, or one left dangling, would lead the
// appends out of the panel's folder.
TraceFile::TraceFile(const std::filesystem::path& path)
    : out_(platform::RegularFile::Open(path, platform::FileAccess::kAppend,
                                       platform::FinalLink::kRefuse,
                                       platform::WhenMissing::kCreate)) {
    // Throwing here means that a TraceFile that exists has an open file, so neither append checks
    // for it.
    if (!out_.IsOpen()) {
        throw PanelFileError("cannot open trace: " + out_.Error());
    }
}

void TraceFile::Append(const AuxTraceEntry& entry) {
    const std::string line = FormatTraceLine(entry) + '\n';
    out_.Write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

// The text goes in as given, so a newline inside it would split the note into several trace lines.
void TraceFile::AppendNote(const std::string& line) {
    const std::string text = line + '\n';
    out_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tcon_sim

#include "gpuaux/aux_record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "gpuaux/library_hints.h"
#include "platform/environment.h"
#include "platform/new_file.h"
#include "platform/running_program.h"
#include "platform/text.h"

namespace gpuaux {
namespace {

using Clock = std::chrono::steady_clock;

// Where the last few whole lines begin: enough of them to make room for the cut line inside what
// the file already holds.
inline constexpr std::size_t kLineStartsKept = 4;

struct Record {
    platform::NewFile file;
    Clock::time_point opened;
    std::string name;
    std::uint64_t headerEnd = 0;
    std::uint64_t size = 0;  // whole lines written
    std::uint64_t lines = 0;
    std::uint64_t lineStarts[kLineStartsKept] = {};
};

// Process-wide like the layer's state, and never destroyed: a program may still make
// transactions from the destructor of a static of its own. The system closes the file at exit.
Record* g_record = nullptr;
bool g_tried = false;
bool g_cut = false;
char g_problem[512] = {};

// A problem names the record's file, a name that comes from whoever set the variable: shown on
// one line (platform::ShownOnOneLine), so that it adds no line of its own choosing to a run log or
// a terminal.
void NoteProblem(const std::string& text) {
    const std::string problem = platform::ShownOnOneLine(text);
    const std::size_t length = std::min(problem.size(), sizeof g_problem - 1);
    std::memcpy(g_problem, problem.data(), length);
    g_problem[length] = '\0';
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Lines of the header are single lines whatever a name holds.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Told by the entry points only the kind has: the simulated panel names its own lock, the library
// over the kernel's devices reports them.
std::string LibraryKind(platform::ModuleHandle library) {
    if (platform::FindSymbol(library, kPanelLockNameName) != nullptr) {
        return "simulated panel";
    }
    if (platform::FindSymbol(library, kAuxDeviceReportName) != nullptr) {
        return "the Linux kernel's DP AUX devices";
    }
    return "graphics driver runtime";
}

}  // namespace

std::string FormatRecordHeader(const RecordHeader& header) {
    std::string arguments = "[";
    for (std::size_t i = 0; i < header.arguments.size(); ++i) {
        arguments += (i == 0 ? "" : ",") + JsonString(header.arguments[i]);
    }
    arguments += "]";
    return std::string(kRecordFirstLine) + "\n" +                         //
           "# program: " + OneLine(header.program) + "\n" +               //
           "# arguments: " + arguments + "\n" +                           //
           "# version: " + OneLine(header.version) + "\n" +               //
           "# system: " + OneLine(header.system) + "\n" +                 //
           "# control library: " + OneLine(header.library) + "\n" +       //
           "# library kind: " + OneLine(header.libraryKind) + "\n" +      //
           "# graphics runtime: " + OneLine(header.runtime) + "\n" +      //
           "# panel output: adapter " + std::to_string(header.adapter) +  //
           ", output " + std::to_string(header.output) + "\n" +           //
           "# fields: microseconds since the opening, R or W, DPCD address, length asked, bytes "
           "written or answered, ok or fail, the library's result when it failed\n";
}

std::size_t FormatRecordLine(std::uint64_t microseconds, const RecordedCall& call,
                             char (&line)[kRecordLineCapacity]) {
    // The bytes by hand: a formatted conversion for each of them was most of a line's cost.
    static constexpr char kHex[] = "0123456789ABCDEF";
    int length =
        std::snprintf(line, kRecordLineCapacity, "%10llu %c %05X %u",
                      static_cast<unsigned long long>(microseconds), call.write ? 'W' : 'R',
                      static_cast<unsigned>(call.address), static_cast<unsigned>(call.asked));
    std::size_t at = static_cast<std::size_t>(std::max(length, 0));
    const std::size_t shown = std::min<std::size_t>(call.bytes.size(), 16);
    for (std::size_t i = 0; i < shown; ++i) {
        line[at++] = ' ';
        line[at++] = kHex[call.bytes[i] >> 4];
        line[at++] = kHex[call.bytes[i] & 0xF];
    }
    if (call.ok) {
        std::memcpy(line + at, " ok\n", 4);
        return at + 4;
    }
    if (call.libraryResult == 0) {
        std::memcpy(line + at, " fail\n", 6);
        return at + 6;
    }
    length = std::snprintf(line + at, kRecordLineCapacity - at, " fail 0x%08X\n",
                           static_cast<unsigned>(call.libraryResult));
    return at + static_cast<std::size_t>(std::max(length, 0));
}

// The last line of a record that could not be written to its end. It goes where whole lines stood,
// so it needs no room the file did not have already; the transactions it takes the place of are
// lost with the rest.
// Returns how many transactions the record keeps.
std::uint64_t EndWithCutLine(Record& record) {
    const std::uint64_t need = std::strlen(kRecordCutLine) + 1;
    std::uint64_t at = record.size;
    std::uint64_t kept = record.lines;
    while (at + need > record.size && kept > 0 && record.lines - kept < kLineStartsKept) {
        --kept;
        at = record.lineStarts[kept % kLineStartsKept];
    }
    if (at + need > record.size) {
        at = record.headerEnd;
        kept = 0;
    }
    record.file.ReplaceEnd(at, std::string(kRecordCutLine) + "\n");
    return kept;
}

void StartRecording(const RecordedRuntime& runtime) {
    if (g_tried) {
        return;
    }
    g_tried = true;
    const std::optional<std::string> name = platform::GetEnv(kRecordVariable);
    if (!name || name->empty()) {
        return;
    }
    std::string error;
    platform::NewFile file = platform::NewFile::Create(*name, error);
    if (!file.IsOpen()) {
        NoteProblem("no AUX record: " + error);
        return;
    }
    RecordHeader header;
    header.program = platform::ProgramFile().stem().string();
    header.arguments = platform::ProgramArguments();
    header.version = PANEL_TOOLS_VERSION;
    header.system = platform::SystemDescription();
    header.library = runtime.file.empty() ? "?" : runtime.file;
    header.libraryKind = LibraryKind(runtime.library);
    header.runtime = runtime.name;
    header.adapter = runtime.adapter;
    header.output = runtime.output;
    const std::string headerText = FormatRecordHeader(header);
    if (!file.Write(headerText)) {
        NoteProblem("no AUX record: cannot write " + *name);
        return;
    }
    g_record = new (std::nothrow)
        Record{std::move(file), Clock::now(), *name, headerText.size(), headerText.size()};
    if (g_record == nullptr) {
        NoteProblem("no AUX record: no memory for it");
    }
}

bool Recording() {
    return g_record != nullptr;
}

void RecordCall(const RecordedCall& call) {
    if (g_record == nullptr) {
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_record->opened);
    char line[kRecordLineCapacity];
    const std::size_t length =
        FormatRecordLine(static_cast<std::uint64_t>(elapsed.count()), call, line);
    // One write per transaction: the system holds the line once the call returns, so a program
    // that crashes next still leaves it in the record.
    Record& record = *g_record;
    if (!record.file.Write(std::string_view(line, length))) {
        // A full disk or a file-size limit ends the record, never the run; the record says so
        // itself, so that nobody takes what it holds for a whole run.
        const std::uint64_t kept = EndWithCutLine(record);
        NoteProblem("the AUX record " + record.name + " was cut short after " +
                    std::to_string(kept) +
                    " transactions: it could not be written further; the run went on without it");
        g_cut = true;
        delete g_record;
        g_record = nullptr;
        return;
    }
    record.lineStarts[record.lines % kLineStartsKept] = record.size;
    record.size += length;
    ++record.lines;
}

bool RecordCutShort() {
    return g_cut;
}

const char* RecordProblem() {
    return g_problem;
}

void EndRecording() {
    delete g_record;
    g_record = nullptr;
    g_tried = true;
}

void StopRecordingForTesting() {
    delete g_record;
    g_record = nullptr;
    g_tried = false;
    g_cut = false;
    NoteProblem({});
}

}  // namespace gpuaux

// A record of every AUX transaction of a run, in a text file that a person can read and attach to
// a report, and that the simulated panel can play back in place of the panel. Any program that
// loads the layer records when TCON_AUX_RECORD names a file that does not exist yet.
//
// Format, version 1: header lines beginning with "# ", then one line per call of the control
// library's AUX entry point (a read the link answered short is completed by further calls, each a
// line of its own):
//
//   # tcon-aux-record 1
//   # program: zelvo
//   # arguments: ["/version","/cfg"]
//   ...
//          412 W 040A6 7 0C 00 00 00 02 E1 81 ok
//          518 R 040AD 1 00 ok
//          530 R 040B1 16 fail 0x48000014
//
// Fields: microseconds since the opening; R or W; the DPCD address in 5 hex digits; the length
// asked; the bytes written, or answered (fewer than asked for a short answer, none for a failed
// read); the layer's verdict, "ok" or "fail"; after "fail", the control library's own result
// when the library itself failed (a read answered with no bytes fails in the layer alone).
// Through AMD's display library that result is the library's own (a negative int, shown as its
// 32-bit pattern) or, when the library accepted the call and the link did not, the AUX status
// (2 to 9); the header's "graphics runtime" line says which runtime a record went through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/module.h"

namespace gpuaux {

inline constexpr const char* kRecordVariable = "TCON_AUX_RECORD";
inline constexpr const char* kRecordFirstLine = "# tcon-aux-record 1";
// The last line of a record that could not be written to its end (a full disk, a file-size
// limit); the transactions before it are whole lines, but the run went on past them.
inline constexpr const char* kRecordCutLine =
    "# cut short: the record could not be written further; the run went on without it";

struct RecordHeader {
    std::string program;
    std::vector<std::string> arguments;
    std::string version;
    std::string system;
    std::string library;
    std::string libraryKind;
    std::string runtime;  // which graphics runtime: "Intel control library", "AMD display library"
    std::uint32_t adapter = 0;
    std::uint32_t output = 0;
};

struct RecordedCall {
    bool write = false;
    std::uint32_t address = 0;
    std::uint32_t asked = 0;
    std::span<const std::uint8_t> bytes;  // written, or answered
    bool ok = false;                      // the layer's verdict
    std::uint32_t libraryResult = 0;      // shown when the library failed (non-zero)
};

std::string FormatRecordHeader(const RecordHeader& header);

// Room for the longest line: 16 bytes of payload and every field at its widest.
inline constexpr std::size_t kRecordLineCapacity = 128;
// Fills `line` and returns its length, the line end included.
std::size_t FormatRecordLine(std::uint64_t microseconds, const RecordedCall& call,
                             char (&line)[kRecordLineCapacity]);

// The runtime an opening took the panel from, and where the panel sits in its terms (for AMD's
// library, the adapter index and the display's logical index).
struct RecordedRuntime {
    platform::ModuleHandle library;
    std::string file;
    const char* name;
    std::uint32_t adapter;
    std::uint32_t output;
};

// Starts the run's record at the first opening that finds TCON_AUX_RECORD set; later openings
// keep that record.
void StartRecording(const RecordedRuntime& runtime);
bool Recording();
void RecordCall(const RecordedCall& call);
// Why the run has no record, or why it stopped, for a person; empty when it has one or none was
// asked for.
const char* RecordProblem();
// The record stopped during the run, after its opening was told: each program tells it again
// when the run ends.
bool RecordCutShort();
// Closes the run's record where it stands, so that the program can read it whole and remove it
// (Windows removes no file that is still open); later openings of the layer make no record.
void EndRecording();

}  // namespace gpuaux

namespace gpuaux {
// Ends the record and forgets that one was tried, so that a test can start another.
void StopRecordingForTesting();
}  // namespace gpuaux

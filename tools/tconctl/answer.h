// What a command run with --json answers: one object on standard output, printed once when the
// command has ended, however it ended (a refusal before the panel is opened too), with the same
// keys every time. Standard output then holds that object and nothing else; every other line goes
// to standard error. The keys are listed once, in docs/tconctl.md, and a test holds the page's
// example and the program's output together.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "engine/result_codes.h"

namespace answer {

// Every command's object has these, beside its own keys: what became of the run in a word, the
// line that tells it, and the exit code.
inline constexpr const char* kOutcome = "outcome";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kExitCode = "exit_code";

// Whether the command's output is its answer (info: an object that cannot be written fails the
// run) or a report on what it did to the panel (update, recover: the exit code says what became of
// the panel, whatever became of the report).
enum class Kind { kIsTheOutput, kReportsOnThePanel };

// Starts this run's object: `ownKeys` are the command's own keys with the values they keep when
// it ends before it fills them in, and `outcome` the word for an ending it has not named.
void Expect(Kind kind, const std::string& outcome, nlohmann::json ownKeys);
bool Expected();

// Sets one of the command's own keys (one that Expect named) or the outcome.
void Set(const std::string& key, nlohmann::json value);
void SetOutcome(const std::string& outcome);
// The line that tells the ending; without one, the failure lines told on standard error are it.
void SetDetail(const std::string& detail);
// A failure line that went to standard error.
void NoteFailureLine(const std::string& line);

// How a command that reports on the panel ends: with --json, its outcome, its own `keys` and the
// detail go into the object; without, the detail is its one line, on standard output when the
// command succeeded and as a refusal otherwise.
ResultCode Tell(bool json, const std::string& outcome, const nlohmann::json& keys,
                const std::string& detail, ResultCode code);

// Prints the object with the exit code, once; the code the run ends with (RC_FILE for an answer
// that is the output and could not be written). Without Expect, returns `code` and prints nothing.
ResultCode Print(ResultCode code);

}  // namespace answer

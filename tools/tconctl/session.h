// One tconctl run's connection to the panel, and how its failures are told: one line on stderr,
// and the engine's result code as the exit code.
#pragma once

#include <string>

#include "engine/result_codes.h"
#include "engine/tcon_access.h"
#include "platform/stop_request.h"

class Session {
  public:
    Session() = default;
    ~Session() { tcon.Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the AUX layer; reports and returns the failure.
    ResultCode Open();

    // Prints "tconctl: <what> failed: " and the chip's failure line ("ReadSector 0x001000: RC_AUX
    // (5), AUX layer code 6"), and returns `code`, the result of the chip operation that failed.
    ResultCode Fail(const std::string& what, ResultCode code) const;

    // Brings the TCON into rework mode the way the updater does (SP off first) unless it already
    // is in it, and says so on stdout.
    ResultCode EnsureReworkMode();

    // Open, then EnsureReworkMode: where every command that reads or writes the flash starts.
    ResultCode OpenForFlash();

  private:
    // Declared first, so let go of last: a request to stop waits until the panel is closed.
    platform::StopRequestsHeld stopsWait_{
        "tconctl: the command runs to its end first, so that the panel is not left half "
        "written\n"};

  public:
    CTconAccess tcon;
};

// What the run's end must tell once the panel is closed: a record that stopped part-way, Panel
// Self Refresh that could not be switched on again.
void TellWhatTheRunLeft();

// One line on stderr; returns `code`.
ResultCode Refuse(const std::string& message, ResultCode code);

// For a command whose answer is what it prints: the answer counts only once it is out, so output
// that could not be written (a full disk, a closed standard output) is RC_FILE with its line.
ResultCode AnswerWritten();

// For a command that changes the panel (update, recover): its code says what became of the panel,
// so output that could not be written (a closed terminal, a full disk) is told on stderr alone.
// A console or terminal closed under an update must not turn a verified panel into a failure.
void KeepCodeWhateverTheAnswer();

// The rework: both embedded images erased, written and read back, pass or fail by comparison,
// and the result file for the station.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CUpdateCfgCodeDlg;

// 0 when the rework ran (passed or failed), -1 without a window or application object.
std::int32_t RunRework(CUpdateCfgCodeDlg* window);

// What a journal of this panel that an earlier run left came to, before the skip is decided.
enum class WaitingRework {
    kNone,       // none waits
    kCompleted,  // its pass had written everything: only its status registers went back
    kPutBack,    // its pass was put back: the firmware is as before that pass
    kFailed,     // it could not be completed: it stays, and nothing may be skipped
};
WaitingRework SettleWaitingRework();

// The result file, in the current directory.
inline constexpr const char* kResultFile = "Update.txt";

// The result file: the message, then the version line. When it cannot be written, the station is
// told and the run ends with its own exit code.
void WriteResultFile(const std::wstring& message, std::uint32_t version);

// Removes a result file that an earlier run left, so that the file present when this run ends
// is this run's or none. What failed, when it could not be removed.
std::optional<std::string> RemoveEarlierResultFile();

// Where the progress bar stands after sector `done` (from 1) of `sectors` in a phase.
std::int32_t PhaseProgress(std::int32_t base, std::int32_t span, std::int32_t done,
                           std::int32_t sectors);

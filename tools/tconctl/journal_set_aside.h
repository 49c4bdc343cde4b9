// A journal that recover cannot put back on the panel in front of it (a damaged one, or another
// panel's) would be named by every info and refused by every recover for good. The person at the
// panel may move it out of the way: never deleted, since its bytes may be the only copy of
// another panel's flash, and renamed so that the name says why and no journal reader takes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

enum class SetAsideReason { kDamaged, kAnotherPanel };

// Renames `file` in its folder to "<file>.damaged-<UTC time>" or "<file>.another-panel-<UTC
// time>", never over an existing name; the new name, or none with `error`.
std::optional<std::filesystem::path> SetJournalAside(const std::filesystem::path& file,
                                                     SetAsideReason reason, std::string& error);

// What recover and info tell of such a journal, with the command that sets it aside.
inline constexpr const char* kSetAsideAdvice =
    "tconctl recover --set-aside moves it out of the way (renamed, not deleted)";

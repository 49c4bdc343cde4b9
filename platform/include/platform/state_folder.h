// The folder where the programs keep what must outlive a run (a backup of the flash that a pass
// is rewriting), examined as the panel lock's folder is: never reached through a link, and
// writable by nobody but root (or the user running the tools without root), so that nobody else
// can plant, swap or remove a name in it. On Windows root is the Administrators and SYSTEM: the
// owner and every entry of the access list that may change the folder must be theirs (or the
// running user's). The machine's own folder is on persistent storage: /var/lib/tcon on POSIX,
// %ProgramData%\tcon on Windows, made there with an access list of the Administrators and SYSTEM
// alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct StateFolder {
    std::optional<std::filesystem::path> path;  // set when the folder is usable
    std::string error;                          // otherwise why not, for a person
};

// The machine's folder, made when missing; on POSIX it is refused on a file system that a
// restart empties (tmpfs, ramfs).
StateFolder MachineStateFolder();

// `folder` as named by the control library that serves the panel (the simulated one keeps each
// panel's state beside its panel file), made when missing and examined as the machine's is.
StateFolder NamedStateFolder(const std::filesystem::path& folder);

// Leaves `file` (never followed through a link) writable by its owner alone, whatever the umask of
// the program that made it was: what it holds is written back into a panel's flash.
bool KeepFromOthers(const std::filesystem::path& file, std::string& error);

// Makes a rename or removal in `folder` reach the disk; false with `error` saying why.
bool FlushFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace platform

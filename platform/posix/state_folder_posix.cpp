/*
 * Finds or makes the folder in which state is kept, and looks after what lies in it. Both lookups
 * go through one examination, which checks owner, mode and file system on an opened descriptor and
 * returns either a path or an error text. The fixed machine folder must also survive a restart; a
 * folder named by the caller need not. The remaining two functions set a file's mode and flush a
 * folder, and report failure through their error argument.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/state_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMachineFolder = "/var/lib/tcon";
// From linux/magic.h: what a restart empties.
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;

std::string Failure(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// As the lock's folder: root's, or this user's own, and writable by its owner alone.
bool Trusted(const struct stat& seen) {
    return S_ISDIR(seen.st_mode) && (seen.st_uid == 0 || seen.st_uid == ::geteuid()) &&
           (seen.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder made when missing (its parent must exist), opened without following a link in its
// last part, and examined on what was opened.
StateFolder Examine(const fs::path& folder, bool persistentOnly) {
    StateFolder result;
    // Remembers whether this call made the folder, because only then may its mode be changed
    // below.
    const bool made = ::mkdir(folder.c_str(), 0755) == 0;
    if (!made && errno != EEXIST) {
        result.error = Failure("cannot make", folder, errno);
        return result;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.error = Failure("cannot open", folder, errno);
        return result;
    }
    struct stat seen {};
    struct statfs where {};
    const bool examined = ::fstat(fd, &seen) == 0 && ::fstatfs(fd, &where) == 0;
    // The umask may have narrowed the mode given to mkdir: 077 turns 0755 into 0700, which fchmod
    // puts right. The mode in seen was read before that, so it is updated by hand for the check
    // that follows.
    if (examined && made && seen.st_uid == ::geteuid() && ::fchmod(fd, 0755) == 0) {
        seen.st_mode = (seen.st_mode & ~07777) | 0755;
    }
    ::close(fd);
    if (!examined || !Trusted(seen)) {
        result.error = folder.string() +
                       " is not the tools' folder (it must be a folder of root's, or of the user "
                       "running them, that nobody else can write to); it is left as it is";
        return result;
    }
    const auto kind = static_cast<long>(where.f_type);
    // A caller that names its own folder may choose one in memory; only the machine folder is
    // refused for it.
    if (persistentOnly && (kind == kTmpfsMagic || kind == kRamfsMagic)) {
        result.error = folder.string() + " is on a file system that a restart empties";
        return result;
    }
    result.path = folder;
    return result;
}

}  // namespace

StateFolder MachineStateFolder() {
    return Examine(kMachineFolder, true);
}

StateFolder NamedStateFolder(const fs::path& folder) {
    return Examine(folder, false);
}

bool KeepFromOthers(const fs::path& file, std::string& error) {
    // O_NONBLOCK keeps the open from waiting if the name turns out to be a FIFO.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Failure("cannot open", file, errno);
        return false;
    }
    const bool changed = ::fchmod(fd, 0644) == 0;
    // Saved before close, which may overwrite errno.
    const int changeError = errno;
    ::close(fd);
    if (!changed) {
        error = Failure("cannot change the mode of", file, changeError);
    }
    return changed;
}

// Syncing a file does not by itself make its name durable; a name just created or renamed needs
// its folder synced too.
bool FlushFolder(const fs::path& folder, std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Failure("cannot open", folder, errno);
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    const int flushError = errno;
    ::close(fd);
    if (!flushed) {
        error = Failure("cannot flush", folder, flushError);
    }
    return flushed;
}

}  // namespace platform

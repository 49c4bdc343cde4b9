#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/exclusive_lock.h"

namespace platform {
namespace {

// /run/lock is empty after each boot and anyone may create names in it; its sticky bit lets the
// owner of a name rename or remove it. A lock file there could be renamed away by a user who made
// it while a holder has it locked, and the next program would lock a new file beside the first.
// So the locks live one level down, in a folder that only the programs' user can write to: there
// nobody else can create, rename or remove a name.
constexpr const char* kLockRoot = "/run/lock";
constexpr const char* kLockFolder = "tcon";

std::string FolderPath() {
    return std::string(kLockRoot) + "/" + kLockFolder;
}

std::string LockPath(const std::string& name) {
    return FolderPath() + "/" + name + ".lock";
}

std::string Failure(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// Root's, or this user's own when it runs without root (a user given the panel's device), and
// writable by its owner alone.
bool TrustedFolder(const struct stat& seen) {
    return S_ISDIR(seen.st_mode) && (seen.st_uid == 0 || seen.st_uid == ::geteuid()) &&
           (seen.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Root takes the name back from whatever someone else put there: moved aside whole, nothing in it
// opened, its owner's to remove. No program of ours locks inside a folder that is not root's, so
// no holder is cut off by the move but one run by a user given the device without root.
bool MoveAside(int root) {
    std::random_device entropy;
    char aside[64];
    std::snprintf(aside, sizeof aside, "%s.%08x.refused", kLockFolder,
                  static_cast<unsigned>(entropy()));
    return ::renameat(root, kLockFolder, root, aside) == 0;
}

// The lock folder, made when missing with its mode fixed whatever the umask; -1 with `error`.
int OpenLockFolder(std::string& error) {
    const int root = ::open(kLockRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        error = Failure("cannot open", kLockRoot, errno);
        return -1;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const bool made = ::mkdirat(root, kLockFolder, 0755) == 0;
        const int fd = ::openat(root, kLockFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat seen {};
        if (fd >= 0 && ::fstat(fd, &seen) == 0) {
            if (made && seen.st_uid == ::geteuid() && ::fchmod(fd, 0755) == 0) {
                seen.st_mode = (seen.st_mode & ~07777) | 0755;
            }
            if (TrustedFolder(seen)) {
                ::close(root);
                return fd;
            }
        } else if (fd >= 0 || (errno != ENOTDIR && errno != ELOOP)) {
            error = Failure("cannot open", FolderPath(), errno);
            if (fd >= 0) {
                ::close(fd);
            }
            ::close(root);
            return -1;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        if (::geteuid() != 0 || !MoveAside(root)) {
            error = FolderPath() +
                    " is not the tools' folder (it must be a folder of root's, or of the user "
                    "running them, that nobody else can write to); it is left as it is";
            ::close(root);
            return -1;
        }
    }
    ::close(root);
    error = FolderPath() + " kept being replaced";
    return -1;
}

// The lock file, opened for reading only (a lock needs no more, and a user given the device then
// needs only to read it), never through a link, and without waiting on a FIFO. It stays when its
// holder lets go, so that a user without root can lock a file that root made; its mode does not
// depend on the umask of whoever made it.
int OpenOrCreate(int folder, const std::string& file) {
    for (;;) {
        const int fd =
            ::openat(folder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        const int created = ::openat(folder, file.c_str(),
                                     O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (created >= 0) {
            ::fchmod(created, 0644);
            return created;
        }
        if (errno != EEXIST) {
            return created;
        }
    }
}

}  // namespace

void MachineLock::TakeNamed() {
    const std::string path = LockPath(name_);
    const int folder = OpenLockFolder(error_);
    if (folder < 0) {
        return;
    }
    const int fd = OpenOrCreate(folder, name_ + ".lock");
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        error_ = Failure("cannot open", path, openError);
        return;
    }
    struct stat seen {};
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        ::close(fd);
        error_ = path + " is not a regular file";
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            state_ = LockState::kBusy;
        } else {
            error_ = Failure("cannot lock", path, error);
        }
        return;
    }
    state_ = LockState::kHeld;
    native_ = fd;
}

void MachineLock::Release() noexcept {
    if (native_ == -1) {
        return;
    }
    ::close(static_cast<int>(native_));
    native_ = -1;
    state_ = LockState::kFailed;
}

FileLock FileLock::Wait(const std::filesystem::path& file) {
    FileLock lock;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        lock.error_ = Failure("cannot open", file.string(), errno);
        return lock;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            lock.error_ = Failure("cannot lock", file.string(), errno);
            ::close(fd);
            return lock;
        }
    }
    lock.native_ = fd;
    return lock;
}

void FileLock::Release() noexcept {
    if (native_ != -1) {
        ::close(static_cast<int>(native_));
        native_ = -1;
    }
}

}  // namespace platform

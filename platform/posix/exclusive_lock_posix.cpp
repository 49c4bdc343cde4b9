#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exclusive_lock.h"

namespace platform {
namespace {

// Every system of ours has it, empty after each boot, and anyone may create a file there; the
// sticky bit keeps others from removing ours.
constexpr const char* kLockFolder = "/run/lock/";

std::string LockPath(const std::string& name) {
    return kLockFolder + name + ".lock";
}

std::string Failure(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// A file under the name, opened for reading only (a lock needs no more), never through a link,
// and without waiting: a FIFO planted under the name would otherwise block the open for good. One
// that someone else created is used as it is: the lock lives in the open file, not in the file's
// owner or contents.
int OpenOrCreate(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        const int created =
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (created >= 0 || errno != EEXIST) {
            return created;
        }
    }
}

bool SameFile(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

void MachineLock::TakeNamed() {
    const std::string path = LockPath(name_);
    // A holder removes the file as it lets go. Whoever opened the file just before that locks a
    // file without a name, so the lock counts only while the name still leads to the file locked.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int fd = OpenOrCreate(path);
        if (fd < 0) {
            error_ = Failure("cannot open", path, errno);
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
        if (SameFile(fd, path)) {
            state_ = LockState::kHeld;
            native_ = fd;
            return;
        }
        ::close(fd);
    }
    error_ = path + " kept being replaced";
}

void MachineLock::Release() noexcept {
    if (native_ == -1) {
        return;
    }
    // Removed while still locked, so that nobody can lock the file that is about to go.
    ::unlink(LockPath(name_).c_str());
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

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/new_file.h"

namespace platform {
namespace {

// The signal a write past RLIMIT_FSIZE raises is held back for the calling thread while the write
// runs, and taken away afterwards when this write caused it, so that the write just fails with
// EFBIG. One that was already waiting is left for the program to receive.
class FileSizeSignalHeld {
  public:
    FileSizeSignalHeld() {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &signal_, &previous_);
        waitingBefore_ = Waiting();
    }
    ~FileSizeSignalHeld() {
        if (!waitingBefore_ && Waiting()) {
            const timespec now{0, 0};
            while (sigtimedwait(&signal_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

  private:
    static bool Waiting() {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }

    sigset_t signal_;
    sigset_t previous_;
    bool waitingBefore_ = false;
};

}  // namespace

NewFile NewFile::Create(const std::filesystem::path& file, std::string& error) {
    // O_EXCL fails on any existing name, a dangling link included; O_NOFOLLOW keeps a link in the
    // last component from being followed even where O_EXCL would not be honoured.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? file.string() + " exists"
                                : "cannot create " + file.string() + ": " + std::strerror(errno);
        return NewFile();
    }
    return NewFile(fd);
}

bool NewFile::Write(std::string_view bytes) {
    const FileSizeSignalHeld held;
    while (IsOpen() && !bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return IsOpen();
}

bool NewFile::ReplaceEnd(std::uint64_t offset, std::string_view bytes) {
    if (!IsOpen()) {
        return false;
    }
    const FileSizeSignalHeld held;
    const int fd = static_cast<int>(handle_);
    std::uint64_t at = offset;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Nothing half-said is left after the last whole line; the write has failed already,
            // so a cut that fails too changes nothing of what the caller learns.
            [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(offset));
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        at += static_cast<std::uint64_t>(written);
    }
    return ::ftruncate(fd, static_cast<off_t>(at)) == 0 &&
           ::lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0;
}

void NewFile::Close() {
    if (IsOpen()) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

}  // namespace platform

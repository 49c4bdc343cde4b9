/*
 * Opens a file by path, accepts it only if it is a regular one, and then reads, writes and
 * measures it through the kept descriptor. Open reports failure as a text in the returned object,
 * while the other calls report it by an empty optional, false or an empty identity. Read, Write
 * and Rewind share the descriptor's file position; ReadAt takes its own offset and leaves that
 * position alone. Calls interrupted by a signal are repeated.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

namespace platform {
namespace {

int Fd(std::intptr_t native) {
    return static_cast<int>(native);
}

int Flags(FileAccess access, FinalLink link, WhenMissing missing) {
    // Without O_NONBLOCK, opening a FIFO for reading would hang until a writer came, before Open
    // could refuse it.
    int flags = O_NONBLOCK | O_CLOEXEC;
    switch (access) {
        case FileAccess::kRead:
            flags |= O_RDONLY;
            break;
        case FileAccess::kReadWrite:
            flags |= O_RDWR;
            break;
        case FileAccess::kAppend:
            flags |= O_WRONLY | O_APPEND;
            break;
    }
    if (link == FinalLink::kRefuse) {
        flags |= O_NOFOLLOW;
    }
    if (missing == WhenMissing::kCreate) {
        flags |= O_CREAT;
    }
    return flags;
}

}  // namespace

RegularFile RegularFile::Open(const std::filesystem::path& file, FileAccess access, FinalLink link,
                              WhenMissing missing) {
    RegularFile opened;
    const int fd = ::open(file.c_str(), Flags(access, link, missing), 0666);
    if (fd < 0) {
        opened.error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
        return opened;
    }
    struct stat seen {};
    // The descriptor is examined rather than the path, so the file checked is the one used even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        ::close(fd);
        opened.error_ = file.string() + " is not a regular file";
        return opened;
    }
    // A regular file never blocks, but the flag would stay on the descriptor for good.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.native_ = fd;
    return opened;
}

// One successful read, which may return fewer bytes than asked; 0 means the end of the file, or an
// empty span.
std::optional<std::size_t> RegularFile::Read(std::span<std::uint8_t> bytes) {
    for (;;) {
        const ssize_t got = ::read(Fd(native_), bytes.data(), bytes.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool RegularFile::Rewind() {
    return ::lseek(Fd(native_), 0, SEEK_SET) == 0;
}

bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A short read moves both span and offset on: 100 bytes wanted at 40, of which 60 arrive,
        // leave 40 wanted at 100.
        const ssize_t got =
            ::pread(Fd(native_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file before the span was full; the bytes read so far stay in the
        // caller's buffer.
        if (got <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// True means that every byte was accepted by the system, not that it has reached the disk; after
// false, a part may already be written.
bool RegularFile::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(Fd(native_), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool RegularFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(Fd(native_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

std::optional<std::uint64_t> RegularFile::Size() const {
    struct stat seen {};
    if (::fstat(Fd(native_), &seen) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(seen.st_size);
}

// Device and inode number together tell whether two paths lead to the same file.
FileIdentity RegularFile::Identity() const {
    struct stat seen {};
    if (::fstat(Fd(native_), &seen) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)};
}

void RegularFile::Close() noexcept {
    // The value -1 marks that no descriptor is held, so a second call does nothing.
    if (native_ != -1) {
        ::close(Fd(native_));
        native_ = -1;
    }
}

}  // namespace platform

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/whole_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) {
    return std::strerror(error);
}

// O_EXCL makes the creation fail on any existing name, a dangling link included, and O_NOFOLLOW
// refuses a link in the last component; the random part keeps a planted name from blocking us.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(entropy()));
        temporary = target;
        temporary += suffix;
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0;
}

// Gives the complete temporary file the name, failing with EEXIST when anything stands under it;
// 0 or the errno. No hard link is made: FAT, exFAT and SMB shares have none. RENAME_NOREPLACE
// does it in one step where the file system knows it; elsewhere (NFS, an older FUSE server) the
// name is claimed first by an empty file created exclusively, never through a link, and the
// rename then replaces that claim: a reader sees no file, the empty claim for that moment, or the
// whole file, never a part of it.
int RenameIntoNewName(const fs::path& temporary, const fs::path& file) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    const int claim =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (claim < 0) {
        return errno;
    }
    ::close(claim);
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(file.c_str());
        return error;
    }
    return 0;
}

}  // namespace

WholeFileResult WriteWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes,
                               ExistingFile existing) {
    WholeFileResult result;
    struct stat seen {};
    if (existing == ExistingFile::kKeep && ::lstat(file.c_str(), &seen) == 0) {
        result.existed = true;
        result.error = file.string() + " exists";
        return result;
    }
    fs::path temporary;
    const int fd = CreateTemporary(file, temporary);
    if (fd < 0) {
        result.error = "cannot create a file beside " + file.string() + ": " + Reason(errno);
        return result;
    }
    const bool complete = WriteAll(fd, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 || !complete) {
        ::unlink(temporary.c_str());
        result.error =
            "cannot write " + temporary.string() + ": " + Reason(complete ? errno : writeError);
        return result;
    }
    // rename replaces whatever stands under the name, a link itself rather than its target.
    if (existing == ExistingFile::kReplace) {
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            result.error = "cannot create " + file.string() + ": " + Reason(error);
            return result;
        }
    } else if (const int error = RenameIntoNewName(temporary, file); error != 0) {
        ::unlink(temporary.c_str());
        result.existed = error == EEXIST;
        result.error = error == EEXIST ? file.string() + " exists"
                                       : "cannot create " + file.string() + ": " + Reason(error);
        return result;
    }
    result.written = true;
    return result;
}

bool RemoveFile(const fs::path& file, std::string& error) {
    // unlink refuses a folder, where remove(3) would take an empty one away.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    error = "cannot remove " + file.string() + ": " + Reason(errno);
    return false;
}

}  // namespace platform

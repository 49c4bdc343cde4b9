#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/new_file.h"

namespace platform {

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

void NewFile::Close() {
    if (IsOpen()) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

}  // namespace platform

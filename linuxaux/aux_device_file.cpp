#include "linuxaux/aux_device_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linuxaux {
namespace {

// The kernel checks for a signal before each 16-byte transaction, so an interrupted call has
// moved nothing yet and can simply be made again.
template <typename Call>
ssize_t Retrying(Call call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

}  // namespace

AuxDeviceFile::AuxDeviceFile(const std::filesystem::path& path) {
    do {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        openError_ = errno;
    }
}

AuxDeviceFile::~AuxDeviceFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ssize_t AuxDeviceFile::ReadAt(std::uint32_t address, std::span<std::uint8_t> out) const {
    return Retrying([&] { return ::pread(fd_, out.data(), out.size(), address); });
}

ssize_t AuxDeviceFile::WriteAt(std::uint32_t address, std::span<const std::uint8_t> data) const {
    return Retrying([&] { return ::pwrite(fd_, data.data(), data.size(), address); });
}

std::string ErrorText(int error) {
    const char* name = ::strerrorname_np(error);
    return std::string(::strerror(error)) + " (" + (name != nullptr ? name : "errno") + ")";
}

}  // namespace linuxaux

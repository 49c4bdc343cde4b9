/*
 * Opens a DP AUX character device and moves bytes on it, with the file offset serving as the DPCD
 * address. The constructor opens first and then checks the open descriptor, so the node that was
 * checked is the one later reads and writes reach. Transfers report failure as a negative errno,
 * the constructor as text. The lit check takes the connector's sysfs state where that settles the
 * matter and otherwise opens the device for one status byte.
 */
#include "linuxaux/aux_device_file.h"

#include "linuxaux/aux_device_scan.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace linuxaux {

namespace {

constexpr std::uint32_t kPsrStatus = 0x2008;
constexpr std::uint8_t kPsrSinkStateMask = 0x07;
constexpr std::uint8_t kPsrSinkActiveResync = 4;

}  // namespace

bool SinkSelfRefreshes(const AuxDeviceFile& file) {
    std::uint8_t status = 0;
    // An error, an empty read and a device that did not open all count as not self-refreshing.
    if (!file.IsOpen() || file.ReadAt(kPsrStatus, std::span(&status, 1)) != 1) {
        return false;
    }
    // The bits above the state are dropped first: 0x1A gives state 2, which counts, while 0 and 5
    // to 7 do not.
    const std::uint8_t state = status & kPsrSinkStateMask;
    return state >= 1 && state <= kPsrSinkActiveResync;
}

bool PanelIsLit(const AuxDevice& device) {
    if (device.IsLit()) {
        return true;
    }
    if (device.enabled != "enabled" || device.dpms != "Off") {
        return false;
    }
    const AuxDeviceFile file(device.devicePath, device.dev);
    return SinkSelfRefreshes(file);
}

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

std::string DeviceNumber(dev_t number) {
    return std::to_string(major(number)) + ":" + std::to_string(minor(number));
}

}  // namespace

std::string WrongNode(const std::filesystem::path& path, const struct stat& node,
                      const std::string& dev) {
    if (!S_ISCHR(node.st_mode)) {
        return path.string() + " is not a character device, not the DP AUX device " + dev +
               " that sysfs names";
    }
    if (DeviceNumber(node.st_rdev) != dev) {
        return path.string() + " is device " + DeviceNumber(node.st_rdev) + ", not " +
               (dev.empty() ? std::string("the device") : dev) +
               " that sysfs names (its devices changed while we looked); run the tool again";
    }
    return {};
}

AuxDeviceFile::AuxDeviceFile(const std::filesystem::path& path, const std::string& dev) {
    do {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        // Saved before another call can change errno. Only a failed open sets it; a failed fstat
        // shows in problem_ alone.
        openError_ = errno;
        problem_ = ErrorText(openError_);
        return;
    }
    struct stat node {};
    if (::fstat(fd_, &node) != 0) {
        problem_ = "fstat of " + path.string() + " failed: " + ErrorText(errno);
    } else {
        problem_ = WrongNode(path, node, dev);
    }
    if (!problem_.empty()) {
        ::close(fd_);
        // Back to -1 so that the destructor does not close the same number again, when it may
        // already belong to another file.
        fd_ = -1;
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
    std::size_t done = 0;
    while (done < data.size()) {
        // Address and data advance together: if 16 of 20 bytes at 0x100 were moved, the next call
        // sends the last 4 at 0x110.
        const ssize_t n = Retrying(
            [&] { return ::pwrite(fd_, data.data() + done, data.size() - done, address + done); });
        if (n < 0) {
            // Bytes already written are not reported here, so after an error the range may be
            // partly written.
            return n;
        }
        // Nothing moved and no error: the end of the device, which no retry gets past.
        if (n == 0) {
            return -EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::string KernelErrorWord(int error) {
    // strerrorname_np gives null for a number it does not know, and the number itself is then
    // printed.
    const char* name = ::strerrorname_np(error);
    return std::string(name != nullptr ? name : "errno " + std::to_string(error)) + " (" +
           ::strerror(error) + ")";
}

std::string ErrorText(int error) {
    const char* name = ::strerrorname_np(error);
    return std::string(::strerror(error)) + " (" + (name != nullptr ? name : "errno") + ")";
}

}  // namespace linuxaux

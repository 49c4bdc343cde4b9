// One open DP AUX device. A read or write at an offset is a native AUX access at that DPCD
// address; the kernel splits it into transactions of at most 16 bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace linuxaux {

class AuxDeviceFile {
  public:
    // Opens the device for reading and writing; when that fails the object holds no descriptor
    // and OpenError() says why (an errno value).
    explicit AuxDeviceFile(const std::filesystem::path& path);
    ~AuxDeviceFile();
    AuxDeviceFile(const AuxDeviceFile&) = delete;
    AuxDeviceFile& operator=(const AuxDeviceFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int OpenError() const { return openError_; }

    // The bytes moved, which for a read may be fewer than asked, or -errno.
    ssize_t ReadAt(std::uint32_t address, std::span<std::uint8_t> out) const;
    ssize_t WriteAt(std::uint32_t address, std::span<const std::uint8_t> data) const;

  private:
    int fd_ = -1;
    int openError_ = 0;
};

// "Permission denied (EACCES)"; for the lines a person reads.
std::string ErrorText(int error);

}  // namespace linuxaux

// One open DP AUX device. A read or write at an offset is a native AUX access at that DPCD
// address; the kernel splits it into transactions of at most 16 bytes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace linuxaux {

class AuxDeviceFile {
  public:
    // Opens the device for reading and writing and makes sure that the node is the device whose
    // number sysfs gave as `dev` ("237:0"); when either fails the object holds no descriptor and
    // Problem() says why.
    AuxDeviceFile(const std::filesystem::path& path, const std::string& dev);
    ~AuxDeviceFile();
    AuxDeviceFile(const AuxDeviceFile&) = delete;
    AuxDeviceFile& operator=(const AuxDeviceFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int OpenError() const { return openError_; }  // errno of a failed open; 0 for a wrong node
    const std::string& Problem() const { return problem_; }

    // The bytes moved, which for a read may be fewer than asked, or -errno.
    ssize_t ReadAt(std::uint32_t address, std::span<std::uint8_t> out) const;
    // All the bytes, or -errno: the kernel stops a write part-way after a signal or a failed
    // transaction and says how far it got, so the rest is sent again from there.
    ssize_t WriteAt(std::uint32_t address, std::span<const std::uint8_t> data) const;

  private:
    int fd_ = -1;
    int openError_ = 0;
    std::string problem_;
};

// Whether the sink says it is in self refresh (DP_PSR_STATUS, DPCD 0x2008: active from the
// source's frame, from its own frame buffer, synced or resyncing): a panel that is lit and keeps
// its own picture. False when it says inactive or does not answer.
bool SinkSelfRefreshes(const AuxDeviceFile& file);

struct AuxDevice;
// Whether AUX traffic reaches a panel that is on: its connector enabled with dpms "On", or, where
// the driver lets the DRM core's self-refresh helper take the panel into self refresh (Rockchip
// among others), enabled with dpms "Off" while the sink says it self-refreshes: that helper turns
// the pipe off for self refresh, and the core reports a pipe that is off as dpms "Off"
// (drm_self_refresh_helper.c, drm_atomic_helper_update_legacy_modeset_state in
// drm_atomic_helper.c). Opens the device to ask the sink only in that case.
bool PanelIsLit(const AuxDevice& device);

// Why the open node is not the device that sysfs numbers `dev`; empty when it is. Device numbers
// are handed out lowest first and reused after a hotplug, so a name may lead elsewhere.
std::string WrongNode(const std::filesystem::path& path, const struct stat& node,
                      const std::string& dev);

// "Permission denied (EACCES)"; for the lines a person reads.
std::string ErrorText(int error);
// "EACCES (Permission denied)": the kernel's name first, for a line that names a failed call.
std::string KernelErrorWord(int error);

}  // namespace linuxaux

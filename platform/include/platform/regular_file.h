// A file opened first and examined on what was opened. Someone who can create names in a file's
// folder can swap what stands under a name between a look at the name and an opening of it, so
// nothing is decided on the name: the opening never waits (a FIFO or a device under the name is
// not waited on), and it is kept only when what was opened is a regular file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace platform {

enum class FileAccess { kRead, kReadWrite, kAppend };

// Whether a link as the last part of the name is followed. A program that writes as root into a
// folder that others can write to refuses it, so that a planted link cannot lead the write out.
enum class FinalLink { kFollow, kRefuse };

enum class WhenMissing { kFail, kCreate };

// What the file is, whichever name led to it: device and inode, on Windows the volume's serial
// number and the file index, so that a hard link, a bind mount, letter case or a short name all
// give the same identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

class RegularFile {
  public:
    // kCreate makes a missing file with read and write for everyone the umask leaves in.
    static RegularFile Open(const std::filesystem::path& file, FileAccess access, FinalLink link,
                            WhenMissing missing = WhenMissing::kFail);

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool IsOpen() const { return native_ != -1; }
    // What failed, for a person: "cannot open x.log: Too many levels of symbolic links", "x is
    // not a regular file".
    const std::string& Error() const { return error_; }

    // The next bytes from where reading stands: how many were read, 0 at the end; nothing on a
    // failed read.
    std::optional<std::size_t> Read(std::span<std::uint8_t> bytes);
    bool Rewind();
    // All of `bytes` at `offset`; false on a failed or short read.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes);
    // All of `bytes`: at the end for kAppend, else where writing stands.
    bool Write(std::span<const std::uint8_t> bytes);
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::optional<std::uint64_t> Size() const;
    FileIdentity Identity() const;

  private:
    void Close() noexcept;

    std::intptr_t native_ = -1;
    std::string error_;
};

}  // namespace platform

// A file that a program writes as it goes (a record of its run), created as every file of ours
// is: new, never through a link, never over a file that stands under the name. Each Write goes to
// the operating system at once, so what was written outlives a crash of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class NewFile {
  public:
    NewFile() = default;
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Fails when anything, a link or a dangling link included, stands under the name; `error`
    // then says why, for a person.
    static NewFile Create(const std::filesystem::path& file, std::string& error);

    bool IsOpen() const;
    // All of the bytes, or false. A write past the process's file-size limit fails like a full
    // disk and raises no signal: the file may belong to a library inside a program that never
    // asked for the limit's signal to be ignored.
    bool Write(std::string_view bytes);
    // Puts `bytes` at `offset` and ends the file after them, so that the file's last line can be
    // made to say why it stops. A write inside what the file already holds needs no new room on a
    // full disk or under a file-size limit. False when it could not.
    bool ReplaceEnd(std::uint64_t offset, std::string_view bytes);

  private:
    explicit NewFile(std::intptr_t handle) : handle_(handle) {}
    void Close();

    // A descriptor, or a Windows handle; -1 (INVALID_HANDLE_VALUE there) when none.
    std::intptr_t handle_ = -1;
};

}  // namespace platform

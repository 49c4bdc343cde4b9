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
    // All of the bytes, or false.
    bool Write(std::string_view bytes);

  private:
    explicit NewFile(std::intptr_t handle) : handle_(handle) {}
    void Close();

    // A descriptor, or a Windows handle; -1 (INVALID_HANDLE_VALUE there) when none.
    std::intptr_t handle_ = -1;
};

}  // namespace platform

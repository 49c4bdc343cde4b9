// A built program file opened as data: its resources, version and export table, never its code.
// Plain standard types only, so that the tests can include our own window-system declarations,
// which clash with the platform's headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Numbered resource types, in the "#n" form that stands for a number wherever a name is taken.
inline constexpr wchar_t kRtIcon[] = L"#3";
inline constexpr wchar_t kRtDialog[] = L"#5";
inline constexpr wchar_t kRtGroupIcon[] = L"#14";
inline constexpr wchar_t kRtVersion[] = L"#16";
inline constexpr wchar_t kRtManifest[] = L"#24";

struct ExportTable {
    std::uint32_t functionCount;
    std::vector<std::string> names;
};

struct VersionInfo {
    std::array<std::uint16_t, 4> fileVersion;
    std::array<std::uint16_t, 4> productVersion;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // language, code page
};

class ProgramFile {
  public:
    // Throws std::runtime_error when the file cannot be opened as a program file.
    explicit ProgramFile(std::wstring path);
    ~ProgramFile();
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    // The languages in which the file holds this resource; empty when it holds none.
    std::vector<std::uint16_t> Languages(const wchar_t* type, int id) const;
    // The names of every resource of a type; a numbered one as "#n".
    std::vector<std::wstring> Names(const wchar_t* type) const;
    // The bytes of the resource in exactly this language.
    std::optional<std::vector<std::uint8_t>> Bytes(const wchar_t* type, int id,
                                                   std::uint16_t language) const;

    // Read from the image's own export directory, not through the loader.
    ExportTable Exports() const;

    // As the version functions read it; throws when the file carries no version.
    VersionInfo Version() const;
    std::optional<std::wstring> VersionString(const std::wstring& block,
                                              const std::wstring& name) const;

  private:
    std::vector<std::uint8_t> VersionBlock() const;

    std::wstring path_;
    void* module_;
};

// A path written at build time, as this process must open it: a host path of a POSIX build is
// reached through Wine's drive mapping.
std::wstring NativePath(const std::string& buildPath);

// A file in the folder that this test program runs from, where the build puts every program.
std::wstring BesideThisProgram(const std::wstring& fileName);

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

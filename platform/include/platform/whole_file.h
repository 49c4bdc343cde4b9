// Files that a reader sees whole or not at all. The programs run with administrator or root
// rights in folders that other people may be able to write to, so a file is never written in
// place: the bytes go to a new file in the same folder, created exclusively and never through a
// link, which then takes the target's name. A link planted under the target's name is replaced,
// never followed, and a failed write leaves the target as it was and no new file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

enum class ExistingFile {
    kReplace,  // the new file takes the name whatever stands there
    kKeep,     // an existing file, or link, under the name is left alone and the write fails;
               // the name is taken without a hard link, which FAT, exFAT and SMB shares lack
};

struct WholeFileResult {
    bool written = false;
    bool existed = false;  // with kKeep: the name was taken, nothing was written
    std::string error;     // what failed, for a person: "cannot write <temporary file>: <reason>"
};

WholeFileResult WriteWholeFile(const std::filesystem::path& file,
                               std::span<const std::uint8_t> bytes, ExistingFile existing);

// Removes the file, or a link itself, standing under the name; never a folder. True once nothing
// of ours stands there, nothing having been there included; otherwise `error` says why, for a
// person: "cannot remove Update.txt: Is a directory".
bool RemoveFile(const std::filesystem::path& file, std::string& error);

}  // namespace platform

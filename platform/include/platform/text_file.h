// Text-mode files as the C runtime of the Windows programs reads and writes them: a line end is
// CR LF on disk and a single LF in the program, on every platform.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/whole_file.h"

namespace platform {

// Opens a regular file (or a link to one) for text-mode reading; nothing when it cannot be
// opened or is a folder, a FIFO, a device or anything else that is not a regular file. What is
// read is what was opened, whatever the name leads to afterwards.
class TextReader {
  public:
    static std::optional<TextReader> Open(const std::filesystem::path& file);

    // As fgets with a buffer of `size` bytes: up to size - 1 characters, ending after a line
    // feed; false at the end of the file.
    bool ReadRecord(std::string& record, std::size_t size);

    // Whether the file holds a NUL byte anywhere, which no text in a single-byte or UTF-8
    // encoding does (UTF-16 text does, and so do most binary files). Reading starts over.
    bool HoldsNulByte();
    // Passes over a UTF-8 byte-order mark at the start of the file, if there is one; reading
    // starts over either way.
    void SkipUtf8ByteOrderMark();
    // Whether the next bytes are a UTF-8 byte-order mark; reading stays where it was.
    bool AtUtf8ByteOrderMark();

  private:
    explicit TextReader(RegularFile file) : file_(std::move(file)) {}
    // The next character with CR LF read as LF; EOF at the end.
    int Next();
    // The next byte, taken or only looked at; EOF at the end or on a failed read.
    int Get();
    int Peek();
    // Back to the start, or to `offset` bytes from it.
    void Restart(std::uint64_t offset = 0);

    RegularFile file_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;  // bytes of the file taken so far
};

// Writes the text as the file's whole content, each LF stored as CR LF, through a new file that
// then takes the name (see whole_file.h): a reader sees the old file or the new one, and a link
// planted under the name is replaced, not followed. False when the file cannot be written; the
// old file then stays as it was.
bool WriteTextFile(const std::filesystem::path& file, const std::string& text);
// The same, saying what failed.
WholeFileResult WriteTextFileSaying(const std::filesystem::path& file, const std::string& text);

}  // namespace platform

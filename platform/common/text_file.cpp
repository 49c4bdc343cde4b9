/*
 * Reads text through a buffer over a regular file, and writes a whole text in one call. Bytes pass
 * from Peek, which refills the buffer, to Get, which counts them, to Next, which turns CR LF into
 * LF for the records. The checks for a NUL and a byte order mark use Get, so they see the raw
 * bytes. Both end in Restart: the first leaves the reader at the start, the second where it stood.
 */
#include "platform/text_file.h"

#include <vector>

#include "platform/whole_file.h"

namespace platform {

std::optional<TextReader> TextReader::Open(const std::filesystem::path& file) {
    // Only a regular file is read: some C runtimes open a folder for reading and none reads from
    // it, and opening a FIFO or a device would wait for a writer that may never come.
    RegularFile opened = RegularFile::Open(file, FileAccess::kRead, FinalLink::kFollow);
    if (!opened.IsOpen()) {
        return std::nullopt;
    }
    return TextReader(std::move(opened));
}

int TextReader::Peek() {
    if (begin_ == end_) {
        const auto got = file_.Read(buffer_);
        // A failed read ends the text just as the real end of the file does.
        if (!got || *got == 0) {
            return std::char_traits<char>::eof();
        }
        begin_ = 0;
        end_ = *got;
    }
    return buffer_[begin_];
}

int TextReader::Get() {
    const int c = Peek();
    if (c != std::char_traits<char>::eof()) {
        ++begin_;
        ++consumed_;
    }
    return c;
}

void TextReader::Restart(std::uint64_t offset) {
    file_.Rewind();
    begin_ = end_ = 0;
    consumed_ = 0;
    // The bytes before the offset are read again to reach it; a shorter file leaves the reader at
    // its end.
    while (consumed_ < offset && Get() != std::char_traits<char>::eof()) {
    }
}

int TextReader::Next() {
    int c = Get();
    if (c == '\r' && Peek() == '\n') {
        c = Get();
    }
    return c;
}

bool TextReader::ReadRecord(std::string& record, std::size_t size) {
    record.clear();
    // The size counts a terminator, as with fgets: 4 allows 3 characters. Below 2 nothing is read,
    // which also keeps size - 1 from wrapping at 0.
    while (size >= 2 && record.size() < size - 1) {
        const int c = Next();
        if (c == std::char_traits<char>::eof()) {
            break;
        }
        record += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    return !record.empty();
}

bool TextReader::HoldsNulByte() {
    Restart();
    bool found = false;
    for (int c = Get(); !found && c != std::char_traits<char>::eof(); c = Get()) {
        found = c == 0;
    }
    Restart();
    return found;
}

namespace {

constexpr std::uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

void TextReader::SkipUtf8ByteOrderMark() {
    Restart();
    if (!AtUtf8ByteOrderMark()) {
        return;
    }
    Restart(sizeof kUtf8ByteOrderMark);
}

bool TextReader::AtUtf8ByteOrderMark() {
    const std::uint64_t at = consumed_;
    bool found = true;
    for (const std::uint8_t byte : kUtf8ByteOrderMark) {
        found = found && Get() == byte;
    }
    Restart(at);
    return found;
}

bool WriteTextFile(const std::filesystem::path& file, const std::string& text) {
    return WriteTextFileSaying(file, text).written;
}

WholeFileResult WriteTextFileSaying(const std::filesystem::path& file, const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Leaves room for one line break in eight characters; with more, the vector grows.
    bytes.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            bytes.push_back('\r');
        }
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return WriteWholeFile(file, bytes, ExistingFile::kReplace);
}

}  // namespace platform

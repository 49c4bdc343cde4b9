#include "platform/text_file.h"

#include <fstream>
#include <vector>

#include "platform/whole_file.h"

namespace platform {

std::optional<TextReader> TextReader::Open(const std::filesystem::path& file) {
    // Only a regular file is read: some C runtimes open a folder for reading and none reads from
    // it, and opening a FIFO or a device would wait for a writer that may never come.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return TextReader(std::move(in));
}

int TextReader::Next() {
    int c = in_.get();
    if (c == '\r' && in_.peek() == '\n') {
        c = in_.get();
    }
    return c;
}

bool TextReader::ReadRecord(std::string& record, std::size_t size) {
    record.clear();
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
    in_.clear();
    in_.seekg(0);
    bool found = false;
    char block[4096];
    while (!found && in_.read(block, sizeof block).gcount() > 0) {
        found = std::char_traits<char>::find(block, static_cast<std::size_t>(in_.gcount()), '\0');
    }
    in_.clear();
    in_.seekg(0);
    return found;
}

void TextReader::SkipUtf8ByteOrderMark() {
    in_.clear();
    in_.seekg(0);
    char mark[3] = {};
    if (!in_.read(mark, sizeof mark) || mark[0] != '\xEF' || mark[1] != '\xBB' ||
        mark[2] != '\xBF') {
        in_.clear();
        in_.seekg(0);
    }
}

bool TextReader::AtUtf8ByteOrderMark() {
    in_.clear();
    const auto at = in_.tellg();
    char mark[3] = {};
    const bool found =
        in_.read(mark, sizeof mark) && mark[0] == '\xEF' && mark[1] == '\xBB' && mark[2] == '\xBF';
    in_.clear();
    in_.seekg(at);
    return found;
}

bool WriteTextFile(const std::filesystem::path& file, const std::string& text) {
    return WriteTextFileSaying(file, text).written;
}

WholeFileResult WriteTextFileSaying(const std::filesystem::path& file, const std::string& text) {
    std::vector<std::uint8_t> bytes;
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

#include <windows.h>

#include "platform/new_file.h"
#include "system_error_text.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

NewFile NewFile::Create(const std::filesystem::path& file, std::string& error) {
    // CREATE_NEW fails on any existing name, a link or junction included, so nothing planted is
    // opened. Readers may look at the file while it grows.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                    ? file.string() + " exists"
                    : "cannot create " + file.string() + ": " + SystemErrorText(code);
        return NewFile();
    }
    return NewFile(reinterpret_cast<std::intptr_t>(handle));
}

bool NewFile::Write(std::string_view bytes) {
    while (IsOpen() && !bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return IsOpen();
}

bool NewFile::ReplaceEnd(std::uint64_t offset, std::string_view bytes) {
    if (!IsOpen()) {
        return false;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN)) {
        return false;
    }
    const bool written = Write(bytes);
    if (!written) {
        // Nothing half-said is left after the last whole line.
        SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN);
    }
    return SetEndOfFile(AsHandle(handle_)) != 0 && written;
}

void NewFile::Close() {
    if (IsOpen()) {
        CloseHandle(AsHandle(handle_));
        handle_ = -1;
    }
}

}  // namespace platform

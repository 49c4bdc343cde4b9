#include <windows.h>

#include <random>

#include "platform/whole_file.h"
#include "system_error_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// CREATE_NEW fails on any existing name, a link or junction included, so nothing planted is
// opened; the random part keeps a planted name from blocking us.
HANDLE CreateTemporary(const fs::path& target, fs::path& temporary) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[24];
        swprintf(suffix, 24, L".%08x.tmp", static_cast<unsigned>(entropy()));
        temporary = target;
        temporary += suffix;
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return FlushFileBuffers(handle) != 0;
}

}  // namespace

WholeFileResult WriteWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes,
                               ExistingFile existing) {
    WholeFileResult result;
    if (existing == ExistingFile::kKeep &&
        GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        result.existed = true;
        result.error = file.string() + " exists";
        return result;
    }
    fs::path temporary;
    const HANDLE handle = CreateTemporary(file, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error =
            "cannot create a file beside " + file.string() + ": " + SystemErrorText(GetLastError());
        return result;
    }
    const bool complete = WriteAll(handle, bytes);
    const DWORD writeError = GetLastError();
    if (!CloseHandle(handle) || !complete) {
        const DWORD error = complete ? GetLastError() : writeError;
        DeleteFileW(temporary.c_str());
        result.error = "cannot write " + temporary.string() + ": " + SystemErrorText(error);
        return result;
    }
    // A move replaces whatever stands under the name, a link itself rather than its target;
    // without MOVEFILE_REPLACE_EXISTING it fails when the name is taken.
    const DWORD flags = MOVEFILE_WRITE_THROUGH |
                        (existing == ExistingFile::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary.c_str(), file.c_str(), flags)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        result.existed = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        result.error = result.existed
                           ? file.string() + " exists"
                           : "cannot create " + file.string() + ": " + SystemErrorText(error);
        return result;
    }
    result.written = true;
    return result;
}

bool RemoveFile(const fs::path& file, std::string& error) {
    // DeleteFileW refuses a folder, and removes a link rather than what it leads to.
    if (DeleteFileW(file.c_str())) {
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        return true;
    }
    error = "cannot remove " + file.string() + ": " + SystemErrorText(code);
    return false;
}

}  // namespace platform

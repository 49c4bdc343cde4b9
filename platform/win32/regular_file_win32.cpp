/*
 * Opens a file, makes sure through the open handle that it is an ordinary one, and then reads,
 * writes and identifies it by that handle. Read and Write move along the file position, while
 * ReadAt and WriteAt name their own offset. Long transfers are cut into chunks, and a failed Open
 * returns an object that carries an error text and no handle.
 */
#include <windows.h>

#include <algorithm>

#include "platform/regular_file.h"
#include "system_error_text.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

// Win32 takes a 64-bit offset as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// One call moves at most 1 MiB, so a length wider than 32 bits is reduced before the cast to DWORD
// and cannot be cut off by it.
constexpr DWORD kChunk = 1u << 20;

}  // namespace

RegularFile RegularFile::Open(const std::filesystem::path& file, FileAccess access, FinalLink link,
                              WhenMissing missing) {
    RegularFile opened;
    DWORD rights = GENERIC_READ;
    if (access == FileAccess::kReadWrite) {
        rights = GENERIC_READ | GENERIC_WRITE;
    } else if (access == FileAccess::kAppend) {
        // Append access without FILE_WRITE_DATA makes the system put each write at the end of the
        // file, whatever position or offset is given. It also grants no right to read the
        // contents.
        rights = FILE_APPEND_DATA | SYNCHRONIZE;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself rather than what it leads to;
    // without FILE_FLAG_BACKUP_SEMANTICS a folder is not opened at all.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (link == FinalLink::kRefuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(
        file.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        missing == WhenMissing::kCreate ? OPEN_ALWAYS : OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        opened.error_ = "cannot open " + file.string() + ": " + SystemErrorText(GetLastError());
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The check asks the handle, not the path, so it describes the very file that was opened even
    // if the name is changed meanwhile. Devices, pipes, folders and reparse points are refused.
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular) {
        CloseHandle(handle);
        opened.error_ = file.string() + " is not a regular file";
        return opened;
    }
    // Ownership passes to the object only here; the refusal above has closed the handle itself.
    opened.native_ = reinterpret_cast<std::intptr_t>(handle);
    return opened;
}

// May return fewer bytes than asked, and at most one chunk, so callers repeat until it gives 0 at
// the end of the file. No value means that the read failed.
std::optional<std::size_t> RegularFile::Read(std::span<std::uint8_t> bytes) {
    DWORD got = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    if (!ReadFile(AsHandle(native_), bytes.data(), size, &got, nullptr)) {
        return std::nullopt;
    }
    return got;
}

bool RegularFile::Rewind() {
    LARGE_INTEGER start{};
    return SetFilePointerEx(AsHandle(native_), start, nullptr, FILE_BEGIN) != 0;
}

// Fills the whole span or fails, and reaching the end of the file early counts as failure. A span
// of 2.5 MiB takes at least three reads, at offset, offset + 1 MiB and offset + 2 MiB. On a
// synchronous handle like this one the file position moves too, so call Rewind before reading from
// the start with Read.
bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        if (!ReadFile(AsHandle(native_), bytes.data(), size, &got, &at) || got == 0) {
            return false;
        }
        bytes = bytes.subspan(got);
        offset += got;
    }
    return true;
}

// False can leave a part of the bytes written. An empty span succeeds without a system call.
bool RegularFile::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        if (!WriteFile(AsHandle(native_), bytes.data(), size, &written, nullptr) || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

bool RegularFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
        if (!WriteFile(AsHandle(native_), bytes.data(), size, &written, &at) || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
        offset += written;
    }
    return true;
}

std::optional<std::uint64_t> RegularFile::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(native_), &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// The volume serial number and the file index together tell whether two handles name the same
// file; the index alone is unique only within its volume. On failure the result is a default
// FileIdentity.
FileIdentity RegularFile::Identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(AsHandle(native_), &info)) {
        return {};
    }
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void RegularFile::Close() noexcept {
    if (native_ != -1) {
        CloseHandle(AsHandle(native_));
        // Resetting to -1 makes a second Close do nothing, so a handle value that the system has
        // since reused is not closed by mistake.
        native_ = -1;
    }
}

}  // namespace platform

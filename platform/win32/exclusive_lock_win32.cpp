#include <windows.h>

#include "platform/exclusive_lock.h"
#include "system_error_text.h"

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

std::intptr_t AsNative(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

// The mutex is never waited on: holding a handle to the object is the lock. The object lives as
// long as some process has a handle to it, so its existence alone says that the name is taken,
// whichever thread took it and whether or not that thread still runs.
void MachineLock::TakeNamed() {
    const std::wstring objectName = L"Global\\" + std::wstring(name_.begin(), name_.end());
    const HANDLE handle = CreateMutexW(nullptr, FALSE, objectName.c_str());
    const DWORD error = GetLastError();
    if (handle == nullptr) {
        // An object of that name that we may not open was made by someone else, who holds it.
        if (error == ERROR_ACCESS_DENIED) {
            state_ = LockState::kBusy;
        } else {
            error_ = "cannot create the mutex Global\\" + name_ + ": " + SystemErrorText(error);
        }
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        state_ = LockState::kBusy;
        return;
    }
    state_ = LockState::kHeld;
    native_ = AsNative(handle);
}

void MachineLock::Release() noexcept {
    if (native_ != -1) {
        CloseHandle(AsHandle(native_));
        native_ = -1;
        state_ = LockState::kFailed;
    }
}

FileLock FileLock::Wait(const std::filesystem::path& file) {
    FileLock lock;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself rather than what it leads to.
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lock.error_ = "cannot open " + file.string() + ": " + SystemErrorText(GetLastError());
        return lock;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        lock.error_ = "cannot lock " + file.string() + ": " + SystemErrorText(GetLastError());
        CloseHandle(handle);
        return lock;
    }
    lock.native_ = AsNative(handle);
    return lock;
}

void FileLock::Release() noexcept {
    if (native_ != -1) {
        OVERLAPPED whole{};
        UnlockFileEx(AsHandle(native_), 0, 1, 0, &whole);
        CloseHandle(AsHandle(native_));
        native_ = -1;
    }
}

}  // namespace platform

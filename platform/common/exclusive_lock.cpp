/*
 * Holds the part of two lock owners that needs no system call of its own: checking names, moving
 * ownership and releasing on destruction. A move hands over the native handle and leaves -1
 * behind, so two objects never hold the same one.
 */
#include <algorithm>
#include <utility>

#include "platform/exclusive_lock.h"

namespace platform {

// Accepts 1 to 64 ASCII letters, digits or hyphens; the explicit ranges keep the answer
// independent of the locale.
bool IsMachineLockName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

MachineLock MachineLock::TryTake(std::string_view name) {
    MachineLock lock;
    lock.name_ = std::string(name);
    if (IsMachineLockName(name)) {
        lock.TakeNamed();
    } else {
        // A bad name never reaches TakeNamed; the caller gets a lock object that carries the
        // reason.
        lock.error_ = "'" + lock.name_ + "' cannot name a lock";
    }
    return lock;
}

MachineLock::MachineLock(MachineLock&& other) noexcept
    : state_(std::exchange(other.state_, LockState::kFailed)),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)),
      native_(std::exchange(other.native_, -1)) {}

MachineLock& MachineLock::operator=(MachineLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far goes first, because its handle is overwritten below.
        Release();
        state_ = std::exchange(other.state_, LockState::kFailed);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

MachineLock::~MachineLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : error_(std::move(other.error_)), native_(std::exchange(other.native_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        error_ = std::move(other.error_);
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

}  // namespace platform

// Locks that keep two processes apart. A lock is held from a successful taking until its object
// goes, and the operating system drops it when the process ends however it ends, so a crashed or
// killed holder never leaves a lock behind for good.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class LockState {
    kHeld,
    kBusy,    // another process holds it
    kFailed,  // it could not be tried; Error() says why
};

// One holder on the whole machine, by name, without waiting: a mutex named "Global\<name>" on
// Windows, seen from every session; on POSIX an advisory lock on /run/lock/tcon/<name>.lock, in a
// folder that only root (or the user running the tools without root) can write to, so that no
// other user can rename the file away from under a holder. A name is 1 to 64 letters, digits and
// '-'.
class MachineLock {
  public:
    static MachineLock TryTake(std::string_view name);

    MachineLock() = default;
    MachineLock(MachineLock&& other) noexcept;
    MachineLock& operator=(MachineLock&& other) noexcept;
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;
    ~MachineLock();

    LockState State() const { return state_; }
    const std::string& Name() const { return name_; }
    // What failed, for a person: "cannot open /run/lock/tcon/x.lock: Permission denied".
    const std::string& Error() const { return error_; }

  private:
    // The platform's half of TryTake, for a name already checked.
    void TakeNamed();
    void Release() noexcept;

    LockState state_ = LockState::kFailed;
    std::string name_;
    std::string error_;
    std::intptr_t native_ = -1;  // the descriptor or handle while held
};

// Exclusive use of a file shared by processes, waiting until it is free: an advisory lock on
// `file`, created when missing and never opened through a link.
class FileLock {
  public:
    static FileLock Wait(const std::filesystem::path& file);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool Held() const { return native_ != -1; }
    const std::string& Error() const { return error_; }

  private:
    void Release() noexcept;

    std::string error_;
    std::intptr_t native_ = -1;
};

// Whether `name` may name a MachineLock.
bool IsMachineLockName(std::string_view name);

}  // namespace platform

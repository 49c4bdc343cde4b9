// Where the machine's locks live on POSIX: files in a folder of root's under /run/lock, which
// anyone may write to.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/exclusive_lock.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using platform::LockState;
using platform::MachineLock;

std::string FreshLockName() {
    std::random_device entropy;
    return "tcon-test-" + std::to_string(entropy()) + "-" + std::to_string(entropy());
}

fs::path LockFile(const std::string& name) {
    return fs::path("/run/lock/tcon") / (name + ".lock");
}

// The file stays for the next holder; one that a killed holder left is locked by nobody.
TEST(MachineLockPosixTest, ALockFileLeftBehindIsTakenOver) {
    const std::string name = FreshLockName();
    {
        const MachineLock lock = MachineLock::TryTake(name);
        ASSERT_EQ(lock.State(), LockState::kHeld) << lock.Error();
        EXPECT_TRUE(fs::exists(LockFile(name)));
    }
    const MachineLock lock = MachineLock::TryTake(name);
    EXPECT_EQ(lock.State(), LockState::kHeld) << lock.Error();
    fs::remove(LockFile(name));
}

// Runs `body` in a child with a /run/lock of its own (a tmpfs, as after a boot), so that what it
// plants and takes over there touches no lock of the machine's; the child's exit code, or -2 when
// this machine does not let us make a mount namespace (not root).
int InFreshRunLock(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("run-lock", "/run/lock", "tmpfs", 0, "mode=1777") != 0) {
            _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? (WEXITSTATUS(status) == 99 ? -2 : WEXITSTATUS(status)) : -1;
}

// Runs `body` as a user without rights to anything of ours (nobody); its exit code.
int AsOtherUser(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            _exit(98);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a local user without rights to the panel can do to the lock while no tool runs and while
// one holds it: make the folder and the file first, under a strict umask of the holder, and try to
// rename, remove or replace the file under a holder. None of it lets a second holder in, and none
// of it keeps root's programs out.
TEST(MachineLockPosixTest, AnotherUserCanNeitherUndoTheLockNorKeepRootOut) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: it plays root and another user";
    }
    const int outcome = InFreshRunLock([] {
        // Planted before any tool ran: the folder, writable by all, with the lock file in it.
        const int planted = AsOtherUser([] {
            return ::mkdir("/run/lock/tcon", 0777) == 0 && ::chmod("/run/lock/tcon", 0777) == 0 &&
                           std::fopen("/run/lock/tcon/tcon-x.lock", "w") != nullptr
                       ? 0
                       : 1;
        });
        if (planted != 0) {
            return 10;
        }
        ::umask(077);
        MachineLock held = MachineLock::TryTake("tcon-x");
        if (held.State() != LockState::kHeld) {
            std::fprintf(stderr, "%s\n", held.Error().c_str());
            return 11;
        }
        struct stat folder {};
        struct stat file {};
        if (::lstat("/run/lock/tcon", &folder) != 0 || folder.st_uid != 0 ||
            (folder.st_mode & 07777) != 0755 || ::lstat("/run/lock/tcon/tcon-x.lock", &file) != 0 ||
            (file.st_mode & 07777) != 0644) {
            return 12;
        }
        // What was planted is kept, moved aside with its contents.
        int asideWithFile = 0;
        for (const auto& entry : fs::directory_iterator("/run/lock")) {
            asideWithFile += entry.path().filename().string().rfind("tcon.", 0) == 0 &&
                             fs::exists(entry.path() / "tcon-x.lock");
        }
        if (asideWithFile != 1) {
            return 13;
        }
        // While root holds it: the name cannot be taken from under the holder, and the other user
        // finds the lock busy, as a user given the device would.
        const int attacked = AsOtherUser([] {
            if (::rename("/run/lock/tcon/tcon-x.lock", "/run/lock/tcon/away") == 0 ||
                ::unlink("/run/lock/tcon/tcon-x.lock") == 0 ||
                ::rename("/run/lock/tcon", "/run/lock/away") == 0 ||
                std::fopen("/run/lock/tcon/tcon-y.lock", "w") != nullptr) {
                return 1;
            }
            return MachineLock::TryTake("tcon-x").State() == LockState::kBusy ? 0 : 2;
        });
        if (attacked != 0) {
            return 20 + attacked;
        }
        // Let go: the file stays, readable, and the other user can now take the lock in turn.
        held = MachineLock();
        return AsOtherUser([] {
                   return MachineLock::TryTake("tcon-x").State() == LockState::kHeld ? 0 : 1;
               }) == 0
                   ? 0
                   : 30;
    });
    if (outcome == -2) {
        GTEST_SKIP() << "this machine does not let us make a mount namespace";
    }
    EXPECT_EQ(outcome, 0);
}

// What someone else may plant under the name before the tools run: nothing of it is followed,
// opened for long or changed, and the lock is refused rather than taken on something else.
TEST(MachineLockPosixTest, WhatIsPlantedUnderTheLockNameIsRefusedAndLeftAlone) {
    const fs::path folder = testsupport::MakeScratchFolder("planted-lock");
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me";
    struct Planted {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& victim);
    };
    const Planted cases[] = {
        {"a link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
        {"a FIFO",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.what);
        const std::string name = FreshLockName();
        planted.plant(LockFile(name), victim);
        const MachineLock lock = MachineLock::TryTake(name);
        EXPECT_EQ(lock.State(), LockState::kFailed);
        EXPECT_NE(lock.Error().find(LockFile(name).string()), std::string::npos) << lock.Error();
        EXPECT_TRUE(fs::exists(fs::symlink_status(LockFile(name))));
        fs::remove(LockFile(name));
    }
    EXPECT_EQ(testsupport::ReadFileText(victim), "keep me");
    fs::remove_all(folder);
}

}  // namespace

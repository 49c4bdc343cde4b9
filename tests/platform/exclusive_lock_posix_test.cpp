// Where the machine's locks live on POSIX: files in /run/lock, a folder anyone may write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string FreshName() {
    std::random_device entropy;
    return "tcon-test-" + std::to_string(entropy()) + "-" + std::to_string(entropy());
}

fs::path LockFile(const std::string& name) {
    return fs::path("/run/lock") / (name + ".lock");
}

TEST(MachineLockPosixTest, TheLockFileGoesWithTheHolderAndOneLeftBehindIsTakenOver) {
    const std::string name = FreshName();
    {
        const MachineLock lock = MachineLock::TryTake(name);
        ASSERT_EQ(lock.State(), LockState::kHeld) << lock.Error();
        EXPECT_TRUE(fs::exists(LockFile(name)));
    }
    EXPECT_FALSE(fs::exists(LockFile(name)));

    // A holder that was killed leaves its file, but no lock on it.
    std::ofstream(LockFile(name)).put('\n');
    const MachineLock lock = MachineLock::TryTake(name);
    EXPECT_EQ(lock.State(), LockState::kHeld) << lock.Error();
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
        const std::string name = FreshName();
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

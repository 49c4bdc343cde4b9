// Where the machine's locks live on POSIX: files in /run/lock, a folder anyone may write to.
#include <gtest/gtest.h>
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

TEST(MachineLockPosixTest, ALinkPlantedUnderTheLockNameIsNeverFollowed) {
    const std::string name = FreshName();
    const fs::path folder = testsupport::MakeScratchFolder("planted-lock");
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, LockFile(name));

    const MachineLock lock = MachineLock::TryTake(name);
    EXPECT_EQ(lock.State(), LockState::kFailed);
    EXPECT_NE(lock.Error().find(LockFile(name).string()), std::string::npos) << lock.Error();
    EXPECT_EQ(testsupport::ReadFileText(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(LockFile(name)));
    fs::remove(LockFile(name));
    fs::remove_all(folder);
}

}  // namespace

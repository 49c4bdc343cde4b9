// The locks that keep a second program off a panel, as any two holders meet them: a second taker
// in this process is refused like one in another process, since each taking is a lock of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "platform/exclusive_lock.h"
#include "sim_panel_file.h"

namespace {

using platform::LockState;
using platform::MachineLock;

// Tests run side by side, and a lock of the machine is seen by all of them.
std::string FreshName() {
    std::random_device entropy;
    return "tcon-test-" + std::to_string(entropy()) + "-" + std::to_string(entropy());
}

TEST(MachineLockTest, OneHolderAtATimeUntilItLetsGo) {
    const std::string name = FreshName();
    {
        MachineLock first = MachineLock::TryTake(name);
        ASSERT_EQ(first.State(), LockState::kHeld) << first.Error();
        EXPECT_EQ(MachineLock::TryTake(name).State(), LockState::kBusy);
        EXPECT_EQ(MachineLock::TryTake(FreshName()).State(), LockState::kHeld);

        // Moved, it is still held, and held once.
        MachineLock moved = std::move(first);
        EXPECT_EQ(moved.State(), LockState::kHeld);
        EXPECT_EQ(MachineLock::TryTake(name).State(), LockState::kBusy);
        MachineLock assigned;
        assigned = std::move(moved);
        EXPECT_EQ(MachineLock::TryTake(name).State(), LockState::kBusy);
    }
    MachineLock again = MachineLock::TryTake(name);
    EXPECT_EQ(again.State(), LockState::kHeld) << again.Error();
}

TEST(MachineLockTest, ANameThatCouldLeadElsewhereIsRefused) {
    const std::string refused[] = {"",          "a/b",    "..",       "a b",
                                   "Global\\x", "x.lock", "a\\..\\b", std::string(65, 'a')};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const MachineLock lock = MachineLock::TryTake(name);
        EXPECT_EQ(lock.State(), LockState::kFailed);
        EXPECT_FALSE(lock.Error().empty());
    }
    EXPECT_TRUE(platform::IsMachineLockName(std::string(64, 'a')));
}

TEST(FileLockTest, ASecondTakerWaitsUntilTheFirstLetsGo) {
    const auto folder = testsupport::MakeScratchFolder("file-lock");
    const auto file = folder / "panel.json.lock";
    auto first = std::make_unique<platform::FileLock>(platform::FileLock::Wait(file));
    ASSERT_TRUE(first->Held()) << first->Error();

    std::atomic<bool> taken{false};
    std::thread second([&] {
        const platform::FileLock lock = platform::FileLock::Wait(file);
        taken = lock.Held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "the second taker did not wait";
    first.reset();
    second.join();
    EXPECT_TRUE(taken);
    std::filesystem::remove_all(folder);
}

}  // namespace

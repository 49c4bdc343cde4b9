// The record inside a host that keeps the system's default for the file-size limit's signal, as
// a program built on libgpuaux.so may: the record's own writes must never end that host.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gpuaux/aux_record.h"
#include "gpuaux/gpuaux.h"
#include "platform/environment.h"
#include "sim/panel_file_error.h"
#include "sim/replay.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

constexpr rlim_t kLimit = 2048;
constexpr int kReads = 300;  // far more lines than the limit leaves room for

// The host: every read must be answered although the record stops part-way.
[[noreturn]] void HostUnderTheLimit() {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{kLimit, kLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(20);
    }
    if (GPU_InitCAPI() != kGpuOk) {
        _exit(21);
    }
    for (int i = 0; i < kReads; ++i) {
        std::uint8_t byte = 0;
        if (GPU_NativeAuxCAPI(0, 0x00000, 1, &byte) != kGpuOk || byte != 0x14) {
            _exit(22);
        }
    }
    const std::string problem = gpuaux::RecordProblem();
    GPU_DeInitCAPI();
    _exit(problem.find("cut short") != std::string::npos ? 0 : 23);
}

TEST(AuxRecordLimitTest, AHostThatKeepsTheSignalsDefaultRunsOnAndTheRecordSaysItWasCut) {
    // A panel of its own, without the trace a test panel keeps: the record must be the only file
    // the host writes under the limit. Its flash file is made now, by a first opening.
    const fs::path folder = testsupport::MakeScratchFolder("auxrecordlimit");
    std::ofstream(folder / "panel.json") << "{}";
    platform::SetEnv("TCON_SIM_PANEL", (folder / "panel.json").string());
    ASSERT_EQ(GPU_InitCAPI(), kGpuOk);
    GPU_DeInitCAPI();
    gpuaux::StopRecordingForTesting();
    const fs::path record = folder / "record.txt";
    platform::SetEnv(gpuaux::kRecordVariable, record.string());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostUnderTheLimit();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    platform::UnsetEnv(gpuaux::kRecordVariable);
    platform::UnsetEnv("TCON_SIM_PANEL");
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string text = testsupport::ReadFileText(record);
    EXPECT_LE(text.size(), kLimit);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the record ends mid-line";
    const std::size_t last = text.rfind('\n', text.size() - 2);
    EXPECT_TRUE(text.compare(last + 1, 13, "# cut short: ") == 0) << text.substr(last + 1);
    // Every line before it is whole, and the playback knows the record for a cut one.
    std::istringstream in(text);
    bool cut = false;
    const auto transactions = tcon_sim::ParseRecord(in, &cut);
    EXPECT_TRUE(cut);
    EXPECT_GT(transactions.size(), 5u);
    EXPECT_LT(transactions.size(), static_cast<std::size_t>(kReads));
    fs::remove_all(folder);
}

}  // namespace

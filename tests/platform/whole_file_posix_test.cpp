// A write that fails part-way (a full disk, here a file size limit) leaves the old file as it was
// and no part of the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text_file.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

TEST(WholeFilePosixTest, AWriteCutShortLeavesTheOldFileAndNoPartOfTheNew) {
    const fs::path folder = testsupport::MakeScratchFolder("whole-file-limit");
    const fs::path file = folder / "version.int";
    std::ofstream(file, std::ios::binary) << "0x0120\r\n";

    // The limit applies to the child alone, which writes more than it allows.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(platform::WriteTextFile(file, std::string(64, '7') + "\n") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the cut-short write was reported as done";

    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0x0120\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

}  // namespace

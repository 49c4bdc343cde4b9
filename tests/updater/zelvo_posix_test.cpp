// What only a POSIX system can plant in the updater's way: a FIFO named as its image or as its log.
// Opening either would wait for a writer or a reader that never comes.
#include <sys/stat.h>

#include "platform/environment.h"
#include "zelvo_run.h"

namespace {

TEST_F(ZelvoRunTest, AFifoNamedAsTheImageIsAFileThatCannotBeOpened) {
    UsePanel();
    ASSERT_EQ(mkfifo((panel->folder() / "code.vec").c_str(), 0600), 0);
    EXPECT_EQ(Zelvo({"/f", "code.vec"}), 2);
    EXPECT_TRUE(panel->TraceLines().empty());
}

TEST_F(ZelvoRunTest, AFifoNamedAsTheRunLogIsPassedOver) {
    UsePanel();
    const auto fifo = panel->folder() / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    platform::SetEnv("ZELVO_LOG", fifo.string());
    EXPECT_EQ(Zelvo({"/version", "/cfg"}), 0);
    EXPECT_EQ(FileText("cfg_version.int"), "0x0405\r\n");
}

}  // namespace

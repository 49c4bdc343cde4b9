// Started with no standard handles at all (as a service or a program without a console may start
// it), tconctl must not let a file of its own receive what it prints for a person.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "platform/command_line.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

int RunWithoutStandardHandles(const std::vector<std::wstring>& arguments) {
    const fs::path program = testsupport::BuiltProgram("tconctl");
    std::vector<std::wstring> all{program.wstring()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = platform::QuoteCommandLine(all);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and all three null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

TEST(ClosedStandardHandlesTest, NothingPrintedLandsInAFileOfOurs) {
    // Outside rework mode tconctl says so on stdout before it enters it.
    testsupport::SimPanelFile panel({{"flash", "panel.flash.bin"}, {"rework_mode", false}});
    std::ofstream(panel.folder() / "panel.flash.bin", std::ios::binary)
        << std::string(0x10000, '\x05');
    const fs::path dump = panel.folder() / "dump.bin";
    EXPECT_EQ(RunWithoutStandardHandles({L"dump", dump.wstring()}), 0);
    EXPECT_EQ(testsupport::ReadFileText(dump), std::string(0xC000, '\x05'));
    for (const auto& entry : fs::directory_iterator(panel.folder())) {
        const std::string text = testsupport::ReadFileText(entry.path());
        EXPECT_EQ(text.find("rework mode"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("Dumped"), std::string::npos) << entry.path();
    }
}

}  // namespace

// A console closed while tconctl rewrites the flash. Wine cannot close a console under a running
// program, so the close is delivered as the system delivers it: a thread started in the program at
// the system's console-control routine, with CTRL_CLOSE_EVENT; once the handlers have returned,
// the program is ended, as the system ends it then. Whatever the moment, the panel ends put back
// as it was or finished and verified, or with the journal that recover completes; never half
// written without a journal.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "platform/command_line.h"
#include "sim_panel_file.h"

namespace {

using test_support::Pattern;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kProtectedBeforeTheClose = 0x9C;  // status register 1 with block protection set
constexpr std::uint32_t kCodeAt = 0x4000;
constexpr std::size_t kLength = 0x7000;  // seven sectors: a pass long enough to close under
constexpr DWORD kGiveUpMs = 120000;

class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

HANDLE InheritedFile(const fs::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What the system runs in a process for a console event; its one argument is the event.
LPTHREAD_START_ROUTINE ConsoleControlRoutine() {
    const FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
    // Through the generic function pointer type, which the cast warnings accept for any other.
    return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine));
}

class ConsoleCloseTest : public ::testing::Test {
  protected:
    void UsePanel() {
        panel_.reset();  // its destructor clears the variable that the new one sets
        // Slow enough that the close comes while sectors remain.
        panel_ = std::make_unique<testsupport::SimPanelFile>(
            nlohmann::json{{"flash", "panel.flash.bin"},
                           {"rework_mode", true},
                           {"status_reg1", kProtectedBeforeTheClose},
                           {"status_reg2", 0x02},
                           {"aux_latency_us", 200}});
        Write("panel.flash.bin", flash_);
        Write("copy.bin", copy_);
        std::ofstream vec(panel_->folder() / "code.vec", std::ios::binary);
        char record[8];
        for (const auto byte : code_) {
            std::snprintf(record, sizeof record, "%02X\r\n", byte);
            vec << record;
        }
    }

    void Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(panel_->folder() / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(panel_->folder() / "panel.flash.bin");
        return {text.begin(), text.end()};
    }

    int StatusReg1() const {
        const auto file =
            nlohmann::json::parse(testsupport::ReadFileText(panel_->path()), nullptr, false);
        return file.is_object() ? file.value("status_reg1", -1) : -1;
    }

    Bytes Finished(const Bytes& written) const {
        Bytes expected = flash_;
        std::copy(written.begin(), written.end(), expected.begin() + kCodeAt);
        return expected;
    }

    // Runs tconctl with `arguments`, closes its console once the pass has begun to change the
    // flash, and ends it when the handlers have returned. False when it could not be done.
    bool RunAndCloseConsole(const std::vector<std::wstring>& arguments) const {
        const fs::path program = testsupport::BuiltProgram("tconctl");
        std::vector<std::wstring> all{program.wstring()};
        for (const std::wstring& argument : arguments) {
            all.push_back(argument.ends_with(L".vec") || argument.ends_with(L".bin")
                              ? (panel_->folder() / argument).wstring()
                              : argument);
        }
        std::wstring commandLine = platform::QuoteCommandLine(all);
        const ScopedHandle input(InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING));
        const ScopedHandle output(
            InheritedFile(panel_->folder() / "out.txt", GENERIC_WRITE, CREATE_ALWAYS));
        const ScopedHandle error(
            InheritedFile(panel_->folder() / "err.txt", GENERIC_WRITE, CREATE_ALWAYS));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = error.get();
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            nullptr, &startup, &started)) {
            ADD_FAILURE() << "tconctl did not start: " << GetLastError();
            return false;
        }
        const ScopedHandle process(started.hProcess);
        const ScopedHandle mainThread(started.hThread);
        // After the first erase: from there on only the put-back or the journal saves the panel.
        for (DWORD waited = 0; panel_->Journals().empty() || Flash() == flash_; waited += 2) {
            if (WaitForSingleObject(process.get(), 2) == WAIT_OBJECT_0 || waited > kGiveUpMs) {
                ADD_FAILURE() << "the pass never began to write";
                return false;
            }
        }
        const ScopedHandle close(CreateRemoteThread(
            process.get(), nullptr, 0, ConsoleControlRoutine(),
            reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_CLOSE_EVENT)), 0, nullptr));
        if (close.get() == nullptr) {
            ADD_FAILURE() << "the close could not be delivered: " << GetLastError();
            TerminateProcess(process.get(), 1);
            return false;
        }
        // The handler returns once the pass has let go of the panel (the system waits no longer
        // than seconds for it); a program whose handlers all refused has ended by itself.
        const HANDLE both[] = {close.get(), process.get()};
        WaitForMultipleObjects(2, both, FALSE, kGiveUpMs);
        TerminateProcess(process.get(), STATUS_CONTROL_C_EXIT);
        WaitForSingleObject(process.get(), kGiveUpMs);
        return true;
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
    const Bytes flash_ = Pattern(0x10000, 0x05);
    const Bytes copy_ = Pattern(kLength, 0x99);
    const Bytes code_ = [] {
        Bytes bytes = Pattern(kLength, 0x57);
        bytes[0] = static_cast<std::uint8_t>((kLength - 8) >> 8);
        bytes[1] = static_cast<std::uint8_t>(kLength - 8);
        return bytes;
    }();
};

TEST_F(ConsoleCloseTest, APassEndsPutBackOrFinishedOrWithItsJournal) {
    struct Pass {
        const char* name;
        std::vector<std::wstring> arguments;  // its files in the panel's folder
        const Bytes& written;                 // what a finished pass has written from kCodeAt
    };
    const Pass passes[] = {
        {"update", {L"update", L"code.vec", L"--yes"}, code_},
        {"restore", {L"restore", L"copy.bin", L"--from", L"0x4000", L"--yes"}, copy_},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        UsePanel();
        ASSERT_TRUE(RunAndCloseConsole(pass.arguments));
        const std::string told = testsupport::ReadFileText(panel_->folder() / "err.txt");
        const Bytes finished = Finished(pass.written);
        if (!panel_->Journals().empty()) {
            // Ended before it could put the panel back: recover completes it.
            const testsupport::ProgramOutcome recovered = testsupport::RunBuiltProgram(
                "tconctl", {"recover", "--yes"}, panel_->folder(), "recover-");
            EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
            EXPECT_EQ(Flash(), flash_) << told;
        } else {
            const Bytes now = Flash();
            EXPECT_TRUE(now == flash_ || now == finished) << "half written; it said: " << told;
        }
        EXPECT_TRUE(panel_->Journals().empty());
        EXPECT_EQ(StatusReg1(), kProtectedBeforeTheClose) << told;
    }
}

}  // namespace

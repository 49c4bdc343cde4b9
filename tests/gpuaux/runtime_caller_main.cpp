// runtime_caller [program [arguments...]]: a small program of its own on the graphics runtime,
// for the tests that run it beside ours in two processes. It opens the runtime, writes a DPCD
// byte, runs the program named (found beside it) while it holds the runtime open, then reads its
// byte back and closes. One line per step on standard output; exit code 0 when every step did
// what the runtime's header says it does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/process.h"
#include "runtime_caller.h"

namespace {

constexpr std::uint32_t kAddress = 0x00210;
constexpr std::uint8_t kValue = 0xA5;

int RunBeside(int argc, char** argv) {
    static const int anchor = 0;
    const auto program = platform::ModuleDirectory(&anchor) / argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    const auto output = std::filesystem::path("runtime-caller-child.txt");
    const int status = platform::RunProcess(program, arguments, output, output);
    std::ifstream text(output);
    std::ostringstream lines;
    lines << text.rdbuf();
    std::cout << lines.str();
    std::cout << "child " << status << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    RuntimeCaller caller;
    const std::string opened = caller.Open();
    std::cout << "open " << (opened.empty() ? "ok" : opened) << "\n";
    if (!opened.empty()) {
        return 1;
    }
    const CtlResult written = caller.Write(kAddress, {kValue});
    std::cout << "write " << gpuaux::CtlResultName(written) << "\n";
    const int child = argc > 1 ? RunBeside(argc, argv) : 0;
    const std::vector<std::uint8_t> read = caller.Read(kAddress, 1);
    const bool kept = read.size() == 1 && read[0] == kValue;
    std::cout << "read " << (kept ? "kept" : "lost") << "\n";
    const std::string closed = caller.Close();
    std::cout << "close " << closed << std::endl;
    const bool ok =
        written == kCtlResultSuccess && child == 0 && kept && closed == "CTL_RESULT_SUCCESS";
    return ok ? 0 : 1;
}

/*
 * Brings up a private D-Bus daemon, then mocks of logind and UPower on it, and puts questions to
 * them by running dbus-send. The order is fixed: the socket must exist before the bus address goes
 * into the environment, and the address must be there before the mocks and dbus-send look for the
 * system bus. Children are recorded as they start and ended in reverse. Configuration, socket,
 * logs and answers share one scratch folder, removed at the end.
 */
#include "private_system_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/environment.h"
#include "platform/process.h"
#include "sim_panel_file.h"

// Handed to each child, which is how the mocks get the bus address set in this process.
extern char** environ;

namespace machinetest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Roomy: python's start on a busy two-core machine takes a second or more.
constexpr auto kComeUpWithin = 60s;

// Gives six decimals, so 80 becomes "80.000000" in dbus-send's double argument.
std::string Number(double value) {
    return std::to_string(value);
}

}  // namespace

// A failure is noted in problem_ and not thrown. The object is then still fully constructed, so
// its destructor runs and ends whatever was already started.
PrivateSystemBus::PrivateSystemBus(const Battery& battery)
    : folder_(testsupport::MakeScratchFolder("private-bus-")) {
    const fs::path socket = folder_ / "system_bus_socket";
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>system</type>\n  <listen>unix:path="
        << socket.string()
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
           "  </policy>\n</busconfig>\n";
    // With --nofork the daemon stays the very process that was spawned, so the recorded pid is the
    // one to signal and wait for.
    Start({"/usr/bin/dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(), "--nofork",
           "--nopidfile"},
          "dbus-daemon.log");
    const auto giveUp = std::chrono::steady_clock::now() + kComeUpWithin;
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(20ms);
    }
    // The loop also ends when time runs out, so the socket is looked for once more.
    if (!fs::exists(socket)) {
        problem_ = "dbus-daemon did not come up";
        return;
    }
    platform::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.string());
    Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind", "-l",
           (folder_ / "logind-calls.log").string()},
          "logind.log");
    Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower", "-p",
           std::string("{\"OnBattery\": ") + (battery.onBattery ? "true" : "false") + "}"},
          "upower.log");
    // Each name gets its own time limit of 60 s; if logind's fails, UPower's is not waited for.
    if (!WaitForName("org.freedesktop.login1") || !WaitForName("org.freedesktop.UPower")) {
        problem_ = "the dbusmock templates did not come up (is python3-dbusmock installed?)";
        return;
    }
    // The display device: a battery at the given charge.
    Ask({"--dest=org.freedesktop.UPower", "/org/freedesktop/UPower",
         "org.freedesktop.DBus.Mock.SetupDisplayDevice", "uint32:2",
         "uint32:" + std::to_string(battery.state), "double:" + Number(battery.percent),
         "double:" + Number(battery.percent / 2), "double:50.0", "double:10.0", "int64:600",
         "int64:0", "boolean:true", "string:battery", "uint32:1"});
}

PrivateSystemBus::~PrivateSystemBus() {
    // Last started, first ended: the mocks go before the daemon they are connected to. Each is
    // waited for, which leaves no zombie and no process still writing to the folder when it is
    // removed.
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        ::kill(*child, SIGTERM);
        int status = 0;
        ::waitpid(*child, &status, 0);
    }
    platform::UnsetEnv("DBUS_SYSTEM_BUS_ADDRESS");
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

pid_t PrivateSystemBus::Start(const std::vector<std::string>& command, const std::string& log) {
    // The pointers reach into the strings of command, which outlives the spawn call.
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logFile = (folder_ / log).string();
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Comes after the open, since it copies descriptor 1 to 2: both output and errors then go to
    // the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // Does not search the path, so the command's first part must be a full path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // A failed start must not be recorded: kill with a pid of -1 would signal every process this
    // one may signal.
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

bool PrivateSystemBus::WaitForName(const std::string& name) {
    const auto giveUp = std::chrono::steady_clock::now() + kComeUpWithin;
    while (std::chrono::steady_clock::now() < giveUp) {
        // An answer without "boolean true", an error message included, counts as not yet, and the
        // question is put again after 50 ms.
        if (Ask({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name})
                .find("boolean true") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string PrivateSystemBus::Ask(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all = {"--system", "--print-reply"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Every question uses this same file, so two of them must not run at once on one object.
    const fs::path answer = folder_ / "answer.txt";
    platform::RunProcess("/usr/bin/dbus-send", all, answer, answer);
    return testsupport::ReadFileText(answer);
}

std::string PrivateSystemBus::LogindCalls() const {
    return testsupport::ReadFileText(folder_ / "logind-calls.log");
}

std::string PrivateSystemBus::Inhibitors() const {
    return Ask({"--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager.ListInhibitors"});
}

// Looks for this exact text, order included: a lock on "sleep:shutdown" alone would not be found.
bool PrivateSystemBus::LockHeld() const {
    return Inhibitors().find("sleep:shutdown:idle:handle-lid-switch") != std::string::npos;
}

}  // namespace machinetest

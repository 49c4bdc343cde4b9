// aux-notebook LAYOUT PROGRAM [ARGUMENTS...]
//
// Runs PROGRAM on a notebook made of files: in a mount namespace of its own, a sysfs and a /dev
// over the real /sys and /dev that show the layout's DP AUX devices where the kernel shows them,
// each served by FUSE from a simulated panel, and a /run/lock of its own for the machine's lock.
// The program (an installed one, with the library over the kernel's devices) reads only the fixed
// paths it would read on a real notebook.
//
// The layout, JSON:
//   {"interface": true,             false: the kernel offers no DP AUX devices at all
//    "devices": [{"node": "drm_dp_aux0", "connector": "card0-eDP-1", "status": "connected",
//                 "name": "...", "panel": "/abs/panel.json", "mode": 384,
//                 "fail_errno": "EIO", "fail_from": 1, "fail_count": 0,
//                 "short_reads": false, "delay_us": 0, "node_missing": false,
//                 "parent": "connector",   or "gpu", "bridge", "virtual" (no parent)
//                 "enabled": "enabled", "dpms": "On",   the connector's, by default from status
//                 "ddc": "AUX A",          the name of the connector's ddc I2C adapter
//                 "name_bytes": [65, 255], the name as bytes, for names that are not UTF-8
//                 "dev": "237:0",          the dev attribute (by default from the node)
//                 "node_dev": "237:0",     the number the node has (by default "dev")
//                 "partial_chunks": 1,     a failing request first moves this many chunks
//                 "dpcd": {"0x170": 1},    bytes read there instead of the panel's
//                 "foreign_writes": [{"after": 400, "address": 852, "bytes": [16, 39]}]}],
//    "directory": "/abs/folder",    the program's current directory
//    "user": "nobody",              run the program as that user instead of root
//    "close_after_ms": 0,           ask a program still running then to close (SIGTERM)
//    "counts": "/abs/counts.json"}  where each device's opens, reads and writes are written
//
// Exits with the program's exit code (128 + n for a signal), or 125 when the notebook could not
// be set up, after one line on stderr saying what failed.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "aux_fuse_server.h"
#include "fake_dev.h"
#include "fake_sysfs.h"
#include "mount_scope.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSetUpFailed = 125;

struct Child {
    std::vector<std::string> environment;  // NAME=value, as execve takes it
    std::string directory;
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Child ChildFrom(const nlohmann::json& layout) {
    Child child;
    child.directory = layout.value("directory", "/");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("AUX_NOTEBOOK_NODES=", 0) != 0 &&
            text.rfind("ASAN_OPTIONS=", 0) != 0) {
            child.environment.push_back(text);
        }
    }
    // The served files answer fstat as the kernel's device nodes do.
    std::string nodes;
    for (const auto& device : layout.value("devices", nlohmann::json::array())) {
        const std::string node = device.at("node").get<std::string>();
        const std::string dev =
            device.value("dev", "237:" + node.substr(node.find_first_of("0123456789")));
        nodes += (nodes.empty() ? "" : " ") + node + "=" + device.value("node_dev", dev);
    }
    child.environment.push_back("AUX_NOTEBOOK_NODES=" + nodes);
    child.environment.push_back(std::string("LD_PRELOAD=") + CHAR_DEVICE_SHIM);
    // A sanitized program wants its runtime first among the preloaded libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    child.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                (asan != nullptr && *asan != '\0' ? ":" : "") +
                                "verify_asan_link_order=0");
    if (layout.contains("user")) {
        const std::string name = layout.at("user").get<std::string>();
        const passwd* user = ::getpwnam(name.c_str());
        if (user == nullptr) {
            throw std::runtime_error("no user " + name);
        }
        child.switchUser = true;
        child.uid = user->pw_uid;
        child.gid = user->pw_gid;
    }
    return child;
}

// Between fork and exec, in a process that has threads: only async-signal-safe calls.
[[noreturn]] void RunProgram(const Child& child, char** argv, char** envp) {
    if (::chdir(child.directory.c_str()) != 0) {
        _exit(kSetUpFailed);
    }
    if (child.switchUser &&
        (::setgroups(0, nullptr) != 0 || ::setgid(child.gid) != 0 || ::setuid(child.uid) != 0)) {
        _exit(kSetUpFailed);
    }
    ::execve(argv[0], argv, envp);
    _exit(kSetUpFailed);
}

// A program whose window stays open until someone closes it (tavik without a panel) is asked to
// close after `closeAfterMs`, as a user would; 0 waits for it to end by itself.
int WaitFor(pid_t child, int closeAfterMs) {
    int status = 0;
    for (int waited = 0; closeAfterMs > 0 && waited < closeAfterMs; waited += 10) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(10 * 1000);
    }
    if (closeAfterMs > 0) {
        ::kill(child, SIGTERM);
    }
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunOnNotebook(const fs::path& layoutFile, char** program) {
    const nlohmann::json layout = nlohmann::json::parse(std::ifstream(layoutFile));
    const nlohmann::json devices = layout.value("devices", nlohmann::json::array());
    const Child settings = ChildFrom(layout);
    const fs::path scratch = fs::absolute(layoutFile).parent_path() / "notebook-mounts";
    const fs::path served = scratch / "aux";
    fs::create_directories(served);

    notebook::EnterPrivateMountNamespace();
    const notebook::MountScope sys("sysfs-stand-in", "/sys", "tmpfs", 0, "mode=0755");
    notebook::BuildSysfs("/sys", layout);
    // The notebook is a machine of its own, with its own machine-wide panel lock: notebooks of
    // tests that run side by side must not find each other's panel busy.
    const notebook::MountScope locks("run-lock-stand-in", "/run/lock", "tmpfs", 0, "mode=1777");
    // And its own persistent /var/lib, where the programs keep the journal of a pass: a folder on
    // the test's own disk, since a file system that a restart empties is refused for it.
    const fs::path varLib = scratch / "var-lib";
    fs::create_directories(varLib);
    const notebook::MountScope state(varLib.string(), "/var/lib", nullptr, MS_BIND);
    notebook::AuxFuseServer server(served, devices);
    int code = kSetUpFailed;
    {
        const notebook::FakeDev dev(scratch, served, devices);
        std::vector<char*> envp;
        for (const std::string& entry : settings.environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            throw std::system_error(errno, std::generic_category(), "fork");
        }
        if (child == 0) {
            RunProgram(settings, program, envp.data());
        }
        code = WaitFor(child, layout.value("close_after_ms", 0));
    }
    if (layout.contains("counts")) {
        std::ofstream(layout.at("counts").get<std::string>()) << server.Counts().dump(2);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: aux-notebook LAYOUT PROGRAM [ARGUMENTS...]\n");
        return kSetUpFailed;
    }
    try {
        return RunOnNotebook(argv[1], argv + 2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "aux-notebook: %s\n", error.what());
        return kSetUpFailed;
    }
}

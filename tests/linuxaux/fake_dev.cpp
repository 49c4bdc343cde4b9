/*
 * Stacks mounts to give the process a private /dev, keeping each in mounts_ in the order made so
 * that teardown can run backwards.
 */
#include "fake_dev.h"

#include <sys/mount.h>

#include <fstream>

namespace notebook {
namespace fs = std::filesystem;

FakeDev::FakeDev(const fs::path& scratch, const fs::path& served, const nlohmann::json& devices) {
    const fs::path machineDev = scratch / "machine-dev";
    fs::create_directories(machineDev);
    // Must come before the tmpfs, which hides the machine's nodes; the binds below then take them
    // from this copy.
    mounts_.push_back(std::make_unique<MountScope>("/dev", machineDev, nullptr, MS_BIND | MS_REC));
    mounts_.push_back(std::make_unique<MountScope>("tmpfs", "/dev", "tmpfs", 0, "mode=0755"));
    for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"}) {
        Bind(machineDev / node, fs::path("/dev") / node);
    }
    fs::create_directory_symlink("/proc/self/fd", "/dev/fd");
    fs::create_symlink("/proc/self/fd/0", "/dev/stdin");
    fs::create_symlink("/proc/self/fd/1", "/dev/stdout");
    fs::create_symlink("/proc/self/fd/2", "/dev/stderr");
    for (const auto& device : devices) {
        if (!device.value("node_missing", false)) {
            const std::string node = device.at("node").get<std::string>();
            // The bind's source must already exist, so the FUSE server has to be serving before
            // this constructor runs.
            Bind(served / node, fs::path("/dev") / node);
        }
    }
}

FakeDev::~FakeDev() {
    // The nodes first, then the tmpfs they sit on, then the machine's /dev kept aside.
    while (!mounts_.empty()) {
        // Popped one by one, since a vector's own destructor promises no order among its elements.
        mounts_.pop_back();
    }
}

void FakeDev::Bind(const fs::path& from, const fs::path& to) {
    std::ofstream{to};  // a bind mount needs something of its kind to cover
    mounts_.push_back(std::make_unique<MountScope>(from.string(), to, nullptr, MS_BIND));
}

}  // namespace notebook

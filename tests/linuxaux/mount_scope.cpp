#include "mount_scope.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <system_error>

namespace notebook {

MountScope::MountScope(const std::string& source, const std::filesystem::path& target,
                       const char* type, unsigned long flags, const char* data)
    : target_(target) {
    if (::mount(source.c_str(), target.c_str(), type, flags, data) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "mounting " + source + " on " + target.string());
    }
}

MountScope::~MountScope() {
    // Lazily: a file still open under the mount (a program that left one behind) must not keep
    // the namespace's teardown from going on.
    ::umount2(target_.c_str(), MNT_DETACH);
}

void EnterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        throw std::system_error(errno, std::generic_category(), "unshare(CLONE_NEWNS)");
    }
    // Without this, mounts below / would still propagate back to the machine's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "making / private");
    }
}

}  // namespace notebook

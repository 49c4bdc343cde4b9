// Preloaded into the program on the notebook: the served DP AUX files are FUSE files, where the
// kernel's are character devices, so fstat of one answers as the kernel would for the device
// node, with the device number the layout gives the node (AUX_NOTEBOOK_NODES,
// "drm_dp_aux0=237:0 drm_dp_aux1=237:1"). Every other descriptor is left as it is. Exported by
// name, past the build's hidden default, so that they come before the C library's.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long kFuseMagic = 0x65735546;

template <typename Stat>
void AsCharDevice(int fd, Stat* st) {
    struct statfs fs {};
    if (!S_ISREG(st->st_mode) || ::fstatfs(fd, &fs) != 0 || fs.f_type != kFuseMagic) {
        return;
    }
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    const char* nodes = std::getenv("AUX_NOTEBOOK_NODES");
    if (length <= 0 || nodes == nullptr) {
        return;
    }
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    const std::string key = std::string(slash != nullptr ? slash + 1 : target) + "=";
    const std::string list = std::string(" ") + nodes;
    const auto at = list.find(" " + key);
    unsigned major = 0;
    unsigned minor = 0;
    if (at == std::string::npos ||
        std::sscanf(list.c_str() + at + 1 + key.size(), "%u:%u", &major, &minor) != 2) {
        return;
    }
    st->st_mode = S_IFCHR | (st->st_mode & 07777);
    st->st_rdev = makedev(major, minor);
    st->st_size = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fstat(int fd, struct stat* st) {
    static const auto real =
        reinterpret_cast<int (*)(int, struct stat*)>(::dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, st);
    if (result == 0) {
        AsCharDevice(fd, st);
    }
    return result;
}

extern "C" __attribute__((visibility("default"))) int fstat64(int fd, struct stat64* st) {
    static const auto real =
        reinterpret_cast<int (*)(int, struct stat64*)>(::dlsym(RTLD_NEXT, "fstat64"));
    const int result = real(fd, st);
    if (result == 0) {
        AsCharDevice(fd, st);
    }
    return result;
}

// no-link-folder [--rename-flags] [--full] BACKING MOUNTPOINT PROGRAM [ARGUMENTS...]
//
// Runs PROGRAM where MOUNTPOINT is a folder of a file system without hard links, as FAT and exFAT
// (what USB sticks carry) and SMB shares are: in a mount namespace of its own, MOUNTPOINT served
// by FUSE from the files in BACKING, where link() fails with EPERM as vfat's does. Symbolic links
// that BACKING holds are shown as links, so that a test can plant one. Without --rename-flags a
// rename with flags (RENAME_NOREPLACE) fails with EINVAL, as on NFS and on kernels and FUSE
// servers that do not know them; with it, RENAME_NOREPLACE is honoured. With --full every write
// of data fails with ENOSPC, as on a full stick.
//
// Exits with the program's exit code (128 + n for a signal), or 125 when the folder could not be
// set up, after one line on stderr saying what failed. Needs root, for the mount namespace.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "mount_scope.h"

namespace {

constexpr int kSetUpFailed = 125;

struct Served {
    std::string backing;
    bool renameFlags = false;
    bool full = false;
};

Served& State() {
    return *static_cast<Served*>(fuse_get_context()->private_data);
}

std::string Backing(const char* path) {
    return State().backing + path;
}

int Result(int returned) {
    return returned < 0 ? -errno : returned;
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // What a program wrote is what the next look at the folder sees.
    config->kernel_cache = 0;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* file) {
    if (file != nullptr) {
        return Result(::fstat(static_cast<int>(file->fh), st));
    }
    return Result(::lstat(Backing(path).c_str(), st));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    std::error_code failed;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& entry : std::filesystem::directory_iterator(Backing(path), failed)) {
        fill(buffer, entry.path().filename().c_str(), nullptr, 0,
             static_cast<fuse_fill_dir_flags>(0));
    }
    return failed ? -failed.value() : 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
    const int fd = ::open(Backing(path).c_str(), file->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    const int fd = ::open(Backing(path).c_str(), file->flags | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    return Result(static_cast<int>(::pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    if (State().full) {
        return -ENOSPC;
    }
    return Result(static_cast<int>(::pwrite(static_cast<int>(file->fh), buffer, size, offset)));
}

int Fsync(const char*, int, fuse_file_info* file) {
    return Result(::fsync(static_cast<int>(file->fh)));
}

int Release(const char*, fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
    return file != nullptr ? Result(::ftruncate(static_cast<int>(file->fh), size))
                           : Result(::truncate(Backing(path).c_str(), size));
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
    return Result(::chmod(Backing(path).c_str(), mode));
}

int Utimens(const char* path, const timespec times[2], fuse_file_info*) {
    return Result(::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Unlink(const char* path) {
    return Result(::unlink(Backing(path).c_str()));
}

int Mkdir(const char* path, mode_t mode) {
    return Result(::mkdir(Backing(path).c_str(), mode));
}

int Rmdir(const char* path) {
    return Result(::rmdir(Backing(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0 && (!State().renameFlags || flags != RENAME_NOREPLACE)) {
        return -EINVAL;
    }
    return Result(
        ::renameat2(AT_FDCWD, Backing(from).c_str(), AT_FDCWD, Backing(to).c_str(), flags));
}

// What FAT, exFAT and an SMB share without Unix extensions answer.
int Link(const char*, const char*) {
    return -EPERM;
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
    const ssize_t length = ::readlink(Backing(path).c_str(), buffer, size - 1);
    if (length < 0) {
        return -errno;
    }
    buffer[length] = '\0';
    return 0;
}

int StatFs(const char*, struct statvfs* st) {
    return Result(::statvfs(State().backing.c_str(), st));
}

fuse_operations Operations() {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.fsync = Fsync;
    ops.release = Release;
    ops.truncate = Truncate;
    ops.chmod = Chmod;
    ops.utimens = Utimens;
    ops.unlink = Unlink;
    ops.mkdir = Mkdir;
    ops.rmdir = Rmdir;
    ops.rename = Rename;
    ops.link = Link;
    ops.readlink = ReadLink;
    ops.statfs = StatFs;
    return ops;
}

// The FUSE session over the folder, served by a thread of its own until the scope ends.
class ServedFolder {
  public:
    ServedFolder(const std::string& mountpoint, Served& served) {
        char program[] = "no-link-folder";
        fuse_args args = FUSE_ARGS_INIT(1, nullptr);
        char* argv[] = {program};
        args.argc = 1;
        args.argv = argv;
        const fuse_operations ops = Operations();
        fuse_ = fuse_new(&args, &ops, sizeof ops, &served);
        fuse_opt_free_args(&args);
        if (fuse_ == nullptr) {
            throw std::runtime_error("fuse_new failed");
        }
        if (fuse_mount(fuse_, mountpoint.c_str()) != 0) {
            fuse_destroy(fuse_);
            throw std::runtime_error("mounting the folder on " + mountpoint + " failed");
        }
        loop_ = std::thread([this] { fuse_loop(fuse_); });
    }
    ~ServedFolder() {
        fuse_exit(fuse_);
        fuse_unmount(fuse_);
        loop_.join();
        fuse_destroy(fuse_);
    }
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;

  private:
    ::fuse* fuse_ = nullptr;
    std::thread loop_;
};

int Run(int argc, char** argv) {
    Served served;
    int next = 1;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        if (std::strcmp(argv[next], "--rename-flags") == 0) {
            served.renameFlags = true;
        } else if (std::strcmp(argv[next], "--full") == 0) {
            served.full = true;
        } else {
            break;
        }
    }
    if (argc - next < 3) {
        std::fprintf(stderr,
                     "usage: no-link-folder [--rename-flags] [--full] BACKING MOUNTPOINT "
                     "PROGRAM [ARGUMENTS...]\n");
        return kSetUpFailed;
    }
    served.backing = std::filesystem::absolute(argv[next]).string();
    const std::string mountpoint = argv[next + 1];
    char** program = argv + next + 2;

    notebook::EnterPrivateMountNamespace();
    const ServedFolder folder(mountpoint, served);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        ::execv(program[0], program);
        _exit(kSetUpFailed);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no-link-folder: %s\n", error.what());
        return kSetUpFailed;
    }
}

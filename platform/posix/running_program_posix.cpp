#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "platform/running_program.h"

namespace platform {

std::filesystem::path ProgramFile() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

std::vector<std::string> ProgramArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

std::string SystemDescription() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return "POSIX";
    }
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string HostName() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        return {};
    }
    return names.nodename;
}

}  // namespace platform

/*
 * Answers questions about the running process and its machine from procfs, sysfs and uname. The
 * functions share no state and may be called in any order. None reports an error: what cannot be
 * read comes back as an empty path, string or list, or as plain "POSIX" for the system's
 * description.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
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
    // readlink writes no closing NUL, so the count it returns sets the path's length.
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

std::vector<std::string> ProgramArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        // Each argument ends with a NUL, so "prog\0-v\0\0" gives prog, -v and an empty argument,
        // which is kept. Without a last NUL, substr clips the huge count to what is left.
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

std::optional<std::string> FileVersion(const std::filesystem::path&) {
    return std::nullopt;
}

std::vector<std::string> GraphicsDrivers() {
    namespace fs = std::filesystem;
    std::vector<std::string> drivers;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/drm", error)) {
        const std::string card = entry.path().filename().string();
        // card0, card1, ...; not the connectors (card0-eDP-1).
        if (card.rfind("card", 0) != 0 || card.size() == 4 ||
            card.find_first_not_of("0123456789", 4) != std::string::npos) {
            continue;
        }
        const fs::path driver = fs::read_symlink(entry.path() / "device" / "driver", error);
        if (error) {
            error.clear();
            continue;
        }
        std::string line = card + ": " + driver.filename().string();
        // Without a readable version the line stays at card and driver.
        std::ifstream version(fs::path("/sys/module") / driver.filename() / "version");
        if (std::string text; std::getline(version, text) && !text.empty()) {
            line += " " + text;
        }
        drivers.push_back(line);
    }
    // Directory order is unspecified. The order is by text: card10 comes before card2.
    std::sort(drivers.begin(), drivers.end());
    return drivers;
}

}  // namespace platform

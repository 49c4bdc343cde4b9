#include "sim/panel_place.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <span>

#include "platform/regular_file.h"
#include "sim/panel_file.h"
#include "sim/panel_file_error.h"

namespace tcon_sim {

void ReportProblem(const std::string& what) {
    std::string line = what;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "tcon-sim: %s\n", line.c_str());
}

std::optional<std::filesystem::path> PanelFileFromEnvironment() {
    const char* value = std::getenv(kPanelFileVariable);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

namespace {

// FNV-1a: a lock name has room for a hash, not for a path or a file's identity.
std::uint64_t Hash(std::span<const std::uint8_t> bytes,
                   std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

// What the lock protects is the flash file: two panel files that name one flash, a hard link or a
// bind mount of a panel file, and on Windows another letter case or a short name all lead to the
// same file and so to one lock. A panel file that cannot be read gets a name from its path, and
// its power-on then fails and says why.
std::uint64_t PanelHash(const std::filesystem::path& file) {
    try {
        const PanelFile panel(file);
        const platform::FileIdentity identity = panel.FlashIdentity();
        const std::uint64_t parts[] = {identity.volume, identity.index};
        return Hash(std::span(reinterpret_cast<const std::uint8_t*>(parts), sizeof parts));
    } catch (const PanelFileError&) {
        std::error_code error;
        std::filesystem::path full = std::filesystem::weakly_canonical(file, error);
        if (error) {
            full = std::filesystem::absolute(file).lexically_normal();
        }
        const std::u8string text = full.generic_u8string();
        return Hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    0x84222325cbf29ce4ULL);
    }
}

}  // namespace

std::uint32_t PanelLockName(const PanelLocator& locator, char* buffer,
                            std::uint32_t capacity) noexcept {
    try {
        const std::optional<std::filesystem::path> file = locator();
        if (!file) {
            return 0;
        }
        char name[40];
        const int length = std::snprintf(name, sizeof name, "tcon-sim-panel-%016llx",
                                         static_cast<unsigned long long>(PanelHash(*file)));
        if (buffer != nullptr && static_cast<std::uint32_t>(length) < capacity) {
            std::memcpy(buffer, name, static_cast<std::size_t>(length) + 1);
        }
        return static_cast<std::uint32_t>(length);
    } catch (const std::exception& error) {
        // No name at all would let every program in; one that cannot be a name lets none in.
        ReportProblem(error.what());
        return std::numeric_limits<std::uint32_t>::max();
    }
}

std::uint32_t PanelStateFolder(const PanelLocator& locator, char* buffer,
                               std::uint32_t capacity) noexcept {
    try {
        const std::optional<std::filesystem::path> file = locator();
        if (!file) {
            return 0;
        }
        const std::string folder =
            (std::filesystem::absolute(*file).parent_path() / "tcon-state").string();
        const auto length = static_cast<std::uint32_t>(folder.size());
        if (buffer != nullptr && length < capacity) {
            std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        }
        return length;
    } catch (const std::exception& error) {
        // No folder would mean the machine's: a length no buffer holds refuses the place.
        ReportProblem(error.what());
        return std::numeric_limits<std::uint32_t>::max();
    }
}

}  // namespace tcon_sim

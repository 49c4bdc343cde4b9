#include "journal_set_aside.h"

#include <cstdio>
#include <system_error>

#include "platform/utc_time.h"

namespace fs = std::filesystem;

std::optional<fs::path> SetJournalAside(const fs::path& file, SetAsideReason reason,
                                        std::string& error) {
    const std::string why = reason == SetAsideReason::kDamaged ? "damaged" : "another-panel";
    const std::string base = file.filename().string() + "." + why + "-" + platform::UtcStampNow();
    for (int attempt = 1; attempt < 100; ++attempt) {
        const fs::path target =
            file.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        std::error_code ec;
        // A name that is taken (a link too) is never replaced: an earlier journal set aside in the
        // same second keeps its bytes.
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
            continue;
        }
        fs::rename(file, target, ec);
        if (ec) {
            error = "cannot rename " + file.string() + ": " + ec.message();
            return std::nullopt;
        }
        return target;
    }
    error = "no free name beside " + file.string();
    return std::nullopt;
}

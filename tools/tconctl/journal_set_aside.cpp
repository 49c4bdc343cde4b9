#include "journal_set_aside.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string UtcStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(now - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

std::optional<fs::path> SetJournalAside(const fs::path& file, SetAsideReason reason,
                                        std::string& error) {
    const std::string why = reason == SetAsideReason::kDamaged ? "damaged" : "another-panel";
    const std::string base = file.filename().string() + "." + why + "-" + UtcStamp();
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

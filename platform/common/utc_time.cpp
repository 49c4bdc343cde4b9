#include "platform/utc_time.h"

#include <chrono>
#include <cstdio>

namespace platform {
namespace {

std::string Formatted(const char* format) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(now - day)};
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

std::string UtcTimeNow() {
    return Formatted("%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::string UtcStampNow() {
    return Formatted("%04d%02u%02uT%02d%02d%02dZ");
}

}  // namespace platform

// The time now in UTC, in the two forms the tools write it: ISO 8601 for what a person reads
// ("2027-01-04T17:05:12Z") and the same without its separators for a file name
// ("20270104T170512Z").
#pragma once

#include <string>

namespace platform {

std::string UtcTimeNow();
std::string UtcStampNow();

}  // namespace platform

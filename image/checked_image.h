// An update image as every program takes it: the file read once, checked against its digest,
// loaded by the image loader, with what it carries (its SHA-256 and version) for a person to see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result_codes.h"
#include "updater/vec_loader.h"

namespace image {

struct CheckedImage {
    ResultCode code = RC_OK;
    std::string cause;   // one line when refused
    std::string sha256;  // of the file, when it could be read
};

// Reads FILE, checks it against `sha256` (64 hexadecimal digits) or FILE.sha256 when there is
// one, then loads it into `slots`. Nothing is loaded from a file that fails its digest.
CheckedImage LoadCheckedImage(const std::filesystem::path& file, std::int32_t kind,
                              ImageSlots& slots, const std::optional<std::string>& sha256 = {});

// The version bytes of a loaded image of its kind, first byte high, as the version check reads
// them: 0x2DA of a configuration image, 0x6004 of a code image.
std::uint16_t ImageVersion(std::int32_t kind, const std::uint8_t* buffer);

}  // namespace image

namespace image {

// Whether an update image of `imageVersion` may replace `panelVersion`, as fwupd decides it: an
// older image only when allowed (--allow-older), the same only when allowed (--allow-reinstall).
enum class VersionVerdict { kNewer, kOlderAllowed, kSameAllowed, kOlderRefused, kSameRefused };
VersionVerdict WhetherToReplace(std::uint16_t imageVersion, std::uint16_t panelVersion,
                                bool allowOlder, bool allowReinstall);

// The version bits that a panel reports and an image of the kind carries: the firmware's lower
// ten bits (the items carry flags above them), the configuration's sixteen.
std::uint16_t ComparableVersion(std::int32_t kind, std::uint16_t version);

}  // namespace image

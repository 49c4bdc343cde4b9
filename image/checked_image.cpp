#include "image/checked_image.h"

#include <vector>

#include "engine/tcon_protocol.h"
#include "engine/updater_host.h"
#include "image/digest_file.h"
#include "image/sha256.h"

namespace image {

CheckedImage LoadCheckedImage(const std::filesystem::path& file, std::int32_t kind,
                              ImageSlots& slots, const std::optional<std::string>& sha256) {
    CheckedImage checked;
    std::vector<std::uint8_t> bytes;
    checked.code = ReadImageFile(file, bytes, &checked.cause);
    if (checked.code != RC_OK) {
        return checked;
    }
    checked.sha256 = DigestHex(Sha256Of(bytes));
    checked.code = CheckDigest(bytes, file, sha256, checked.cause);
    if (checked.code != RC_OK) {
        return checked;
    }
    checked.code = LoadVecBytes(bytes, file, kind, slots, &checked.cause);
    return checked;
}

std::uint16_t ImageVersion(std::int32_t kind, const std::uint8_t* buffer) {
    const std::uint32_t offset = kind == vec_cfg ? protocol::flash::kConfigVersionOffset
                                                 : protocol::flash::kCodeVersionOffset;
    return static_cast<std::uint16_t>(buffer[offset] << 8 | buffer[offset + 1]);
}

}  // namespace image

namespace image {

VersionVerdict WhetherToReplace(std::uint16_t imageVersion, std::uint16_t panelVersion,
                                bool allowOlder, bool allowReinstall) {
    if (imageVersion > panelVersion) {
        return VersionVerdict::kNewer;
    }
    if (imageVersion < panelVersion) {
        return allowOlder ? VersionVerdict::kOlderAllowed : VersionVerdict::kOlderRefused;
    }
    return allowReinstall ? VersionVerdict::kSameAllowed : VersionVerdict::kSameRefused;
}

std::uint16_t ComparableVersion(std::int32_t kind, std::uint16_t version) {
    return kind == vec_cfg ? version
                           : static_cast<std::uint16_t>(version & protocol::kFirmwareVersionBits);
}

}  // namespace image

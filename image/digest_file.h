// Digest files beside images and copies of the flash, in the form sha256sum writes and checks
// ("<64 hexadecimal digits>  <name>", or " *<name>"), so that a person can check them with the
// platform's own tools. A copy of the flash also records where it was read from, on a comment
// line that sha256sum passes over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/result_codes.h"
#include "image/sha256.h"

namespace image {

// Where a copy of the flash was read from.
struct FlashOrigin {
    std::uint32_t from = 0;
    std::uint32_t length = 0;
};

// FILE.sha256, beside FILE.
std::filesystem::path DigestFileOf(const std::filesystem::path& file);

// 64 hexadecimal digits of either case, nothing else.
std::optional<Sha256Digest> ParseDigestHex(const std::string& text);

struct DigestFile {
    enum class State { kAbsent, kRead, kUnusable } state = State::kAbsent;
    Sha256Digest digest{};
    std::optional<FlashOrigin> origin;  // from a copy of the flash that tconctl wrote
    std::string problem;                // why it is unusable, for a person
};

// Reads a digest file under the image's rules: a regular file (a link to one is followed), opened
// and then examined. Absent when nothing stands under the name; unusable when something does that
// cannot be read, or that holds other than one digest line (and comment lines).
DigestFile ReadDigestFile(const std::filesystem::path& digestFile);

// The text of a digest file for `file`'s bytes, named as sha256sum names it (the file's own name,
// the folder left out, since the digest file lies beside it), with the origin when it is a copy.
std::string DigestFileText(const Sha256Digest& digest, const std::filesystem::path& file,
                           std::optional<FlashOrigin> origin = std::nullopt);

// The file's bytes against a digest: `given` (64 hexadecimal digits, from the command line) when
// there is one, else FILE.sha256 when it is there. RC_OK when it matches or no digest is known;
// RC_DIGEST, with one line in `cause` giving both digests, when it does not or the digest cannot
// be read. `origin` receives what the digest file records.
ResultCode CheckDigest(std::span<const std::uint8_t> bytes, const std::filesystem::path& file,
                       const std::optional<std::string>& given, std::string& cause,
                       std::optional<FlashOrigin>* origin = nullptr);

}  // namespace image

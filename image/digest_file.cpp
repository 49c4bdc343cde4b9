#include "image/digest_file.h"

#include <cstdio>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/regular_file.h"
#include "updater/vec_loader.h"

namespace image {

namespace {

namespace fs = std::filesystem;

// More than any digest file of one line and its comment holds.
constexpr std::size_t kLongestDigestFile = 4096;

std::optional<FlashOrigin> ParseOrigin(const std::string& line) {
    unsigned from = 0;
    unsigned last = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "# the flash from 0x%6X to 0x%6X%c", &from, &last, &end) != 2 ||
        last < from) {
        return std::nullopt;
    }
    return FlashOrigin{from, last - from + 1};
}

DigestFile Unusable(std::string problem) {
    DigestFile file;
    file.state = DigestFile::State::kUnusable;
    file.problem = std::move(problem);
    return file;
}

}  // namespace

fs::path DigestFileOf(const fs::path& file) {
    fs::path digest = file;
    digest += ".sha256";
    return digest;
}

std::optional<Sha256Digest> ParseDigestHex(const std::string& text) {
    if (text.size() != 64) {
        return std::nullopt;
    }
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

DigestFile ReadDigestFile(const fs::path& digestFile) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(digestFile, ec))) {
        return {};
    }
    platform::RegularFile in = platform::RegularFile::Open(digestFile, platform::FileAccess::kRead,
                                                           platform::FinalLink::kFollow);
    if (!in.IsOpen()) {
        return Unusable(in.Error());
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1024];
    while (bytes.size() <= kLongestDigestFile) {
        const auto got = in.Read(block);
        if (!got) {
            return Unusable("a read of " + digestFile.string() + " failed");
        }
        if (*got == 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + *got);
    }
    if (bytes.size() > kLongestDigestFile) {
        return Unusable(digestFile.string() + " is longer than a digest file");
    }
    DigestFile file;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    int digests = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("#")) {
            if (auto origin = ParseOrigin(line)) {
                file.origin = origin;
            }
            continue;
        }
        // sha256sum marks a name it had to escape with a backslash before the digest.
        const std::size_t at = line.starts_with("\\") ? 1 : 0;
        const auto digest =
            line.size() > at + 66 ? ParseDigestHex(line.substr(at, 64)) : std::nullopt;
        const std::string separator = line.size() > at + 66 ? line.substr(at + 64, 2) : "";
        if (!digest || (separator != "  " && separator != " *") || ++digests > 1) {
            return Unusable(digestFile.string() +
                            " is not one line in the form sha256sum writes (64 hexadecimal "
                            "digits, two spaces, the file's name)");
        }
        file.digest = *digest;
    }
    if (digests == 0) {
        return Unusable(digestFile.string() + " holds no digest in the form sha256sum writes");
    }
    file.state = DigestFile::State::kRead;
    return file;
}

std::string DigestFileText(const Sha256Digest& digest, const fs::path& file,
                           std::optional<FlashOrigin> origin) {
    std::string text;
    if (origin) {
        char line[64];
        std::snprintf(line, sizeof line, "# the flash from 0x%06X to 0x%06X\n", origin->from,
                      origin->from + origin->length - 1);
        text += line;
    }
    return text + DigestHex(digest) + "  " + file.filename().string() + "\n";
}

ResultCode CheckDigest(std::span<const std::uint8_t> bytes, const fs::path& file,
                       const std::optional<std::string>& given, std::string& cause,
                       std::optional<FlashOrigin>* origin) {
    const std::string actual = DigestHex(Sha256Of(bytes));
    std::optional<Sha256Digest> expected;
    std::string source;
    if (given) {
        expected = ParseDigestHex(*given);
        if (!expected) {
            cause = EscapedForLine("--sha256 '" + *given + "' is not 64 hexadecimal digits");
            return RC_DIGEST;
        }
        source = "--sha256";
    } else {
        const fs::path digestFile = DigestFileOf(file);
        const DigestFile read = ReadDigestFile(digestFile);
        if (read.state == DigestFile::State::kAbsent) {
            return RC_OK;
        }
        if (read.state == DigestFile::State::kUnusable) {
            cause = EscapedForLine(read.problem + "; " + file.string() + "'s SHA-256 is " + actual +
                                   "; nothing was checked against it");
            return RC_DIGEST;
        }
        expected = read.digest;
        source = digestFile.string();
        if (origin != nullptr) {
            *origin = read.origin;
        }
    }
    if (DigestHex(*expected) == actual) {
        return RC_OK;
    }
    cause = EscapedForLine(file.string() + " does not match its digest: " + source + " says " +
                           DigestHex(*expected) + ", the file's SHA-256 is " + actual +
                           " (a damaged or cut copy, or another file)");
    return RC_DIGEST;
}

}  // namespace image

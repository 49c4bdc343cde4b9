// Compares the flash with a dump, or with an update image where the updater would have put it.
// The flash is only read, so the range may be any that `dump` takes.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "engine/updater_host.h"
#include "file_names.h"
#include "flash_file.h"
#include "image/checked_image.h"
#include "progress.h"
#include "session.h"
#include "updater/vec_loader.h"

namespace {

using protocol::flash::kSectorSize;

// The first byte belongs at the address in from. RunVerify takes one off the size to name the last
// address, so an empty vector must not reach it.
struct Expected {
    std::uint32_t from = 0;
    std::vector<std::uint8_t> bytes;
};

// No digest and no place for the facts are passed on: a comparison needs only the address and the
// bytes.
ResultCode ExpectImage(const VerifyRequest& request, Expected& expected) {
    return LoadImageForFlash(request.file, request.config, expected.from, expected.bytes);
}

ResultCode ExpectDump(const VerifyRequest& request, Expected& expected) {
    using protocol::flash::kKnownFlashEnd;
    // The read is limited to the size of the whole known flash, because the copy's start, and with
    // it the room it really has, is settled only further down.
    FlashFile copy;
    if (const ResultCode r = ReadFlashFile(request.file, kKnownFlashEnd, copy); r != RC_OK) {
        return r;
    }
    // An update image compared as a copy would be its characters against the flash.
    if (LooksLikeAnImage(copy, request.file)) {
        return Refuse(Shown(request.file) +
                          " is an update image (text), not a copy of the flash: compare it with "
                          "verify --vec" +
                          (request.config ? "" : " (and --cfg for a configuration image)"),
                      RC_INVALID);
    }
    // With no bytes, Compare would read no sector and find no difference, so an empty file would
    // be reported as equal to the flash.
    if (copy.bytes.empty()) {
        return Refuse(request.file.string() + " is empty: there is nothing to compare", RC_INVALID);
    }
    std::uint32_t from = 0;
    if (const ResultCode r = CopyOrigin(request.file, copy, request.from, from); r != RC_OK) {
        return r;
    }
    // The room shrinks as the start moves up: a copy that fills the whole flash from 0x0000 is
    // 0x4000 bytes too long from 0x4000. The read limit alone cannot catch that, since it does not
    // know the start.
    if (copy.longer || copy.bytes.size() > kKnownFlashEnd - from) {
        char message[160];
        std::snprintf(message, sizeof message,
                      " runs past the end of the flash at 0x%06X: from 0x%06X it may hold at most "
                      "0x%X bytes",
                      kKnownFlashEnd - 1, from, kKnownFlashEnd - from);
        return Refuse(Shown(request.file) + message, RC_INVALID);
    }
    // Set only after the last check, so a refused file leaves the caller's expectation as it was.
    expected.from = from;
    expected.bytes = std::move(copy.bytes);
    return RC_OK;
}

struct Difference {
    std::uint32_t count = 0;
    std::uint32_t first = 0;  // meaningful when count > 0
};

// Reads whole sectors, since the flash is read no other way, and compares only what the file has.
ResultCode Compare(Session& session, const Expected& expected, Difference& difference) {
    const auto length = static_cast<std::uint32_t>(expected.bytes.size());
    // Rounds up so that a partial last sector is read too. With sectors of 0x1000 bytes, 0x2100
    // bytes give 0x30FF / 0x1000, which is 3 sectors.
    const std::uint32_t sectors = (length + kSectorSize - 1) / kSectorSize;
    std::vector<std::uint8_t> sector(kSectorSize);
    Progress progress("Comparing", sectors);
    for (std::uint32_t i = 0; i < sectors; ++i) {
        const std::uint32_t offset = i * kSectorSize;
        const std::uint32_t address = expected.from + offset;
        progress.Sector(i, address);
        if (const ResultCode r = session.tcon.ReadSector(address, sector.data()); r != RC_OK) {
            // The progress display is cleared before Fail prints, so that the failure gets a line
            // of its own.
            progress.Clear();
            char what[48];
            std::snprintf(what, sizeof what, "reading the sector at 0x%06X", address);
            return session.Fail(what, r);
        }
        // Only the last sector can be short: for 0x2100 bytes the third has 0x100 left to compare,
        // and what the flash holds after them is not counted as a difference.
        const std::uint32_t inSector = std::min(kSectorSize, length - offset);
        for (std::uint32_t j = 0; j < inSector; ++j) {
            if (sector[j] != expected.bytes[offset + j]) {
                // The old count is tested, so the address is kept for the first difference alone.
                // Sectors and bytes are walked upwards, which makes it the lowest one: byte 5 of
                // the second sector from 0x4000 is 0x5005.
                if (difference.count++ == 0) {
                    difference.first = address + j;
                }
            }
        }
    }
    // RC_OK means that every sector was read, not that the bytes match; the caller must look at
    // the count.
    return RC_OK;
}

}  // namespace

// The bytes the updater's own read-back compares after it wrote the image: a configuration image
// fills the four configuration sectors, a code image its whole sectors from the code region's
// start, the rest of the last sector being the loader's erased-byte fill either way.
ResultCode LoadImageForFlash(const std::filesystem::path& file, bool config, std::uint32_t& from,
                             std::vector<std::uint8_t>& bytes,
                             const std::optional<std::string>& sha256, ImageFacts* facts) {
    // The slots only point into this buffer, so it has to outlive the load and every later use of
    // them. It starts zeroed, which lets the failure path below look at its first bytes even when
    // the load put nothing there.
    std::vector<std::uint8_t> buffer(kImageBufferSize);
    ImageSlots slots;
    slots.buffer = buffer.data();
    const std::int32_t kind = config ? vec_cfg : vec_code;
    const image::CheckedImage checked = image::LoadCheckedImage(file, kind, slots, sha256);
    const ResultCode loaded = checked.code;
    const std::string& cause = checked.cause;
    // A digest that does not match is told apart from an image that cannot be loaded, and keeps
    // its own result code.
    if (loaded == RC_DIGEST) {
        return Refuse(cause + "; nothing was written", loaded);
    }
    if (loaded != RC_OK) {
        // A code image given without --cfg fails on its length field; say what would help.
        const bool maybeConfig =
            loaded == RC_IMAGE_SIZE && !config && buffer[0] == 0xA5 && buffer[1] == 0xF0;
        return Refuse("cannot load " + cause +
                          (maybeConfig ? " (a configuration image needs --cfg)" : "") +
                          "; nothing was written",
                      loaded);
    }
    // The caller's values are first touched here, so a refused image leaves the address, the bytes
    // and the facts unchanged.
    from = config ? protocol::flash::kConfigBase : protocol::flash::kCodeBase;
    // A configuration image has one fixed length, while a code image is as long as the sectors the
    // loader counted: 3 sectors make 0x3000 bytes, from 0x004000 to 0x006FFF.
    const std::uint32_t length =
        config ? protocol::flash::kConfigBytes : slots.sectorCount * kSectorSize;
    bytes.assign(buffer.begin(), buffer.begin() + length);
    // The facts are optional: update asks for them to compare versions and show the digest, verify
    // does not.
    if (facts != nullptr) {
        facts->sha256 = checked.sha256;
        facts->version = image::ImageVersion(kind, buffer.data());
    }
    return RC_OK;
}

ResultCode RunVerify(const VerifyRequest& request) {
    Expected expected;
    // The file is judged before the session exists, so a wrong or empty one is refused without
    // opening the panel or waiting for rework mode.
    if (const ResultCode r =
            request.vec ? ExpectImage(request, expected) : ExpectDump(request, expected);
        r != RC_OK) {
        return r;
    }
    Session session;
    // Opening can change the panel's state even though the flash is only read: the TCON is brought
    // into rework mode unless it is in it already.
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    Difference difference;
    if (const ResultCode r = Compare(session, expected, difference); r != RC_OK) {
        return r;
    }
    // The last address is inclusive, so 0x4000 bytes from 0x0000 end at 0x003FFF.
    const auto last = static_cast<std::uint32_t>(expected.from + expected.bytes.size() - 1);
    if (difference.count == 0) {
        std::printf("The flash from 0x%06X to 0x%06X equals %s\n", expected.from, last,
                    request.file.string().c_str());
        return RC_OK;
    }
    std::printf(
        "The flash from 0x%06X to 0x%06X differs from %s in %u byte%s, the first at 0x%06X\n",
        expected.from, last, request.file.string().c_str(), difference.count,
        difference.count == 1 ? "" : "s", difference.first);
    // A difference is an answer, not a breakdown: it goes to standard output like the match does,
    // and the exit code is what lets a script tell them apart.
    return RC_VERIFY;
}

CLI::App* AddVerifyCommand(CLI::App& app, VerifyRequest& request) {
    auto* verify = app.add_subcommand(
        "verify", "Compare the flash with a dump, or with an update image (--vec)");
    verify->add_option("FILE", request.file, "dump file, or update image with --vec")
        ->required()
        ->check(AFileName());
    auto* from = verify->add_option(
        "--from", request.from,
        "flash address of the dump's first byte (default: where it was dumped from, as "
        "FILE.sha256 records it, or 0x0000 for a whole flash)");
    auto* vec = verify->add_flag(
        "--vec", request.vec,
        "FILE is an update image, compared where the updater writes it (code: from 0x4000)");
    // An image's address follows from its kind, so a start given by hand together with --vec is
    // rejected when the command line is parsed.
    from->excludes(vec);
    verify
        ->add_flag("--cfg", request.config,
                   "with --vec: a configuration image (flash 0x0000 to 0x3FFF)")
        ->needs(vec);
    return verify;
}

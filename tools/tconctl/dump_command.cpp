#include <cstdio>
#include <system_error>
#include <vector>

#include "commands.h"
#include "image/digest_file.h"
#include "platform/new_file.h"
#include "platform/whole_file.h"
#include "progress.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

// The dump takes its name only when complete, so that a failed dump leaves no file that looks like
// a good one, and it never writes through a link planted under the name or its temporary one.
ResultCode WriteWhole(const fs::path& target, const std::vector<std::uint8_t>& bytes, bool force) {
    const auto written = platform::WriteWholeFile(
        target, bytes, force ? platform::ExistingFile::kReplace : platform::ExistingFile::kKeep);
    if (written.existed) {
        return Refuse(target.string() + " exists; use --force to overwrite it", RC_FILE);
    }
    if (!written.written) {
        return Refuse(written.error, RC_FILE);
    }
    return RC_OK;
}

// The dump's folder must take a new file; asked before the panel is opened, so that a folder that
// is missing or cannot be written is told at once rather than after the wait for rework mode and
// the whole read. A probe file made and removed, as the dump itself will make its temporary one.
ResultCode CheckFolder(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        return Refuse("the folder " + folder.string() + " of " + target.string() +
                          " does not exist; nothing was read",
                      RC_FILE);
    }
    if (!fs::is_directory(status)) {
        return Refuse(folder.string() + " is not a folder; nothing was read", RC_FILE);
    }
    std::string error;
    const fs::path probe = folder / ("." + target.filename().string() + ".tconctl-probe");
    platform::NewFile file = platform::NewFile::Create(probe, error);
    if (!file.IsOpen()) {
        // A name already standing there tells nothing of the folder; the dump will find out.
        if (fs::symlink_status(probe, ec).type() != fs::file_type::not_found) {
            return RC_OK;
        }
        return Refuse("the folder " + folder.string() + " cannot take " +
                          target.filename().string() + " (" + error + "); nothing was read",
                      RC_FILE);
    }
    file = platform::NewFile();
    platform::RemoveFile(probe, error);
    return RC_OK;
}

}  // namespace

ResultCode RunDump(const DumpRequest& request) {
    // A link counts as a taken name whether or not it leads anywhere.
    std::error_code ec;
    for (const fs::path& name : {request.file, image::DigestFileOf(request.file)}) {
        if (!request.force && fs::exists(fs::symlink_status(name, ec))) {
            return Refuse(name.string() + " exists; use --force to overwrite it", RC_FILE);
        }
    }
    if (const ResultCode r = CheckFolder(request.file); r != RC_OK) {
        return r;
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    const auto sectorSize = static_cast<std::uint32_t>(session.tcon.sectorSize);
    std::vector<std::uint8_t> bytes(request.length);
    Progress progress("Reading", request.length / sectorSize);
    for (std::uint32_t offset = 0; offset < request.length; offset += sectorSize) {
        const std::uint32_t address = request.from + offset;
        progress.Sector(offset / sectorSize, address);
        if (const ResultCode r = session.tcon.ReadSector(address, bytes.data() + offset);
            r != RC_OK) {
            progress.Clear();
            char what[48];
            std::snprintf(what, sizeof what, "reading the sector at 0x%06X", address);
            return session.Fail(what, r);
        }
    }
    progress.Clear();
    if (const ResultCode r = WriteWhole(request.file, bytes, request.force); r != RC_OK) {
        return r;
    }
    // Beside it, its digest and where it was read from, so that restore puts it back there and
    // finds a damaged copy; sha256sum -c checks it too.
    const fs::path digestFile = image::DigestFileOf(request.file);
    const std::string digest = image::DigestFileText(
        image::Sha256Of(bytes), request.file, image::FlashOrigin{request.from, request.length});
    if (const ResultCode r = WriteWhole(
            digestFile, std::vector<std::uint8_t>(digest.begin(), digest.end()), request.force);
        r != RC_OK) {
        fs::remove(request.file, ec);  // a dump without its record is no good dump
        return r;
    }
    std::printf("Dumped 0x%X bytes of flash from 0x%06X to %s\n", request.length, request.from,
                request.file.string().c_str());
    return RC_OK;
}

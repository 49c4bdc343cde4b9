// Writes a dump back into the flash, sector by sector. A sector is erased, programmed and read back
// before the next one is touched, so that a failure stops with one sector in doubt and names it,
// and every sector before it already holds the file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "confirm.h"
#include "engine/block_protection_lift.h"
#include "engine/flash_safeguard.h"
#include "engine/tcon_flash_chip.h"
#include "file_names.h"
#include "flash_file.h"
#include "flash_rewrite.h"
#include "journal/panel_journal.h"
#include "machine_power.h"
#include "platform/stop_request.h"
#include "platform/terminal.h"
#include "progress.h"
#include "session.h"

namespace {

using protocol::flash::kKnownFlashEnd;
using protocol::flash::kSectorSize;

std::string Hex(std::size_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

// The file must fill whole sectors from `from` to no further than the flash we know; anything
// else is a file of another kind, or a dump meant for another place.
ResultCode CheckLength(const FlashFile& copy, const std::filesystem::path& file,
                       std::uint32_t from) {
    if (copy.longer) {
        return Refuse(file.string() + " runs past the end of the flash: from " + Hex(from) +
                          " it may hold at most " + Hex(kKnownFlashEnd - from) +
                          " bytes; nothing was written",
                      RC_INVALID);
    }
    const auto length = copy.bytes.size();
    if (length == 0 || length % kSectorSize != 0) {
        return Refuse(file.string() + " holds " + Hex(length) +
                          " bytes, not a whole number of 4 KiB sectors (0x1000 bytes each); "
                          "nothing was written",
                      RC_INVALID);
    }
    return RC_OK;
}

ResultCode ConfirmRestore(const std::filesystem::path& file, std::uint32_t from,
                          std::size_t length) {
    char question[96];
    std::snprintf(question, sizeof question, "Erase the flash from 0x%06X to 0x%06zX and write ",
                  from, from + length - 1);
    return Confirm("restore", question + Shown(file) + " there?");
}

}  // namespace

ResultCode RunRestore(const RestoreRequest& request) {
    FlashFile copy;
    if (const ResultCode r = ReadFlashFile(request.file, kKnownFlashEnd, copy); r != RC_OK) {
        return r;
    }
    if (LooksLikeAnImage(copy, request.file)) {
        return Refuse(Shown(request.file) +
                          " is an update image (text), not a copy of the flash: images are "
                          "written with zelvo; nothing was written",
                      RC_INVALID);
    }
    // Back where it was read from, checked against its digest, unless told otherwise.
    std::uint32_t origin = 0;
    if (const ResultCode r = CopyOrigin(request.file, copy, request.from, origin); r != RC_OK) {
        return r;
    }
    const std::optional<std::uint32_t> from = origin;
    copy.longer = copy.longer || copy.bytes.size() > kKnownFlashEnd - *from;
    if (const ResultCode r = CheckLength(copy, request.file, *from); r != RC_OK) {
        return r;
    }
    // Asked before the panel is opened: the panel's lock is not held while a person thinks.
    if (!request.yes) {
        if (const ResultCode r = ConfirmRestore(request.file, *from, copy.bytes.size());
            r != RC_OK) {
            return r;
        }
    }
    if (std::string refusal; CheckPower(request.ignorePower, refusal) != RC_OK) {
        return Refuse(refusal, RC_LOW_POWER);
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    FlashRewrite restore(session.tcon, copy.bytes, *from,
                         {"tconctl", "Restoring", {}, false, std::nullopt});
    const ResultCode r = restore.Run();
    TellNotes(restore.Notes());
    TellNotes(restore.PreviousNote());
    if (r != RC_OK) {
        if (restore.Written()) {
            return Refuse(restore.Failure() + "; the flash holds the file", r);
        }
        if (!restore.PutBack().empty()) {
            return Refuse(restore.Failure() + "; " + restore.PutBack(), r);
        }
        // Rework mode is never left on purpose, so the same command can simply be run again.
        return Refuse(restore.Failure() + "; the panel stays in rework mode: run the restore again",
                      r);
    }
    std::printf("Restored 0x%zX bytes of flash at 0x%06X from %s%s\n", copy.bytes.size(), *from,
                request.file.string().c_str(), restore.SkippedWords().c_str());
    return RC_OK;
}

CLI::App* AddRestoreCommand(CLI::App& app, RestoreRequest& request) {
    auto* restore = app.add_subcommand(
        "restore",
        "Write a dump back into the flash: erases, programs and reads back each sector (asks "
        "first)");
    restore->add_option("FILE", request.file, "dump file, whole 4 KiB sectors")
        ->required()
        ->check(AFileName());
    restore->add_option("--from", request.from,
                        "flash address of the file's first byte (default: where it was dumped "
                        "from, as FILE.sha256 records it, or 0x0000 for a whole flash)");
    restore->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    AddIgnorePowerFlag(*restore, request.ignorePower);
    return restore;
}

// The service tool's update: an update image written where the updater writes it, with the
// updater's image checks, a backup kept first, every sector read back as it is written and the
// whole range verified at the end, and the backup put back when any of it fails.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "answer.h"
#include "commands.h"
#include "confirm.h"
#include "file_names.h"
#include "flash_file.h"
#include "flash_rewrite.h"
#include "image/digest_file.h"
#include "machine_power.h"
#include "platform/terminal.h"
#include "platform/whole_file.h"
#include "session.h"
#include "update_checks.h"

namespace {

std::string Range(std::uint32_t from, std::size_t length) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%06X-0x%06zX", from, from + length - 1);
    return text;
}

ResultCode Tell(const UpdateRequest& request, const std::string& outcome,
                const std::string& journal, const std::string& detail, ResultCode code) {
    return answer::Tell(request.json, outcome, {{"journal", journal}}, detail, code);
}

// The --backup copy as dump writes one: its digest and where it was read from beside it, so that
// restore puts it back there. Told, not fatal: the pass's outcome is what the exit code says.
void KeepBackupsRecord(const std::filesystem::path& backup, std::uint32_t from,
                       std::size_t length) {
    if (backup.empty()) {
        return;
    }
    FlashFile copy;
    if (ReadFlashFile(backup, static_cast<std::uint32_t>(length), copy) != RC_OK ||
        copy.bytes.size() != length) {
        return;
    }
    const std::string text =
        image::DigestFileText(image::Sha256Of(copy.bytes), backup,
                              image::FlashOrigin{from, static_cast<std::uint32_t>(length)});
    const auto written = platform::WriteWholeFile(
        image::DigestFileOf(backup), std::vector<std::uint8_t>(text.begin(), text.end()),
        platform::ExistingFile::kKeep);
    if (!written.written) {
        std::fprintf(stderr, "tconctl: the digest of %s was not kept: %s\n", Shown(backup).c_str(),
                     written.existed ? "a file of its name exists" : written.error.c_str());
    }
}

}  // namespace

ResultCode RunUpdate(const UpdateRequest& request) {
    // The image's checks and the versions, each refused before anything is erased.
    UpdatePlan plan;
    if (const ResultCode r = LoadUpdateImage(request, plan); r != RC_OK) {
        return r;
    }
    const std::uint32_t from = plan.from;
    const std::vector<std::uint8_t>& bytes = plan.bytes;
    const std::string range = Range(from, bytes.size());
    answer::Set("sectors", range);
    // A backup file that exists is refused before the panel is opened, rather than after the
    // long wait for rework mode; the write itself refuses it again if one appears meanwhile.
    if (!request.backup.empty()) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(request.backup, ec))) {
            return Refuse(request.backup.string() +
                              " exists: --backup writes a new file and never replaces one; "
                              "nothing was erased",
                          RC_FILE);
        }
    }
    // The question shows what the panel holds, read in a session of its own that is closed again
    // before it is asked: the panel's lock is not held while a person thinks.
    if (!request.yes && !platform::IsTerminal(platform::StandardStream::kInput)) {
        return Confirm("update", {});  // nobody can answer: refused before the panel is opened
    }
    // Before the panel is opened even to read its version: a battery too low costs no transaction.
    if (std::string refusal; CheckPower(request.ignorePower, refusal) != RC_OK) {
        return Tell(request, "not started", "", refusal, RC_LOW_POWER);
    }
    if (!request.yes) {
        {
            Session look;
            if (const ResultCode r = look.Open(); r != RC_OK) {
                return r;
            }
            if (const ResultCode r = CheckUpdateVersions(request, look, plan); r != RC_OK) {
                return r;
            }
        }
        if (const ResultCode r = Confirm("update", plan.question); r != RC_OK) {
            return r;
        }
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    if (request.yes) {
        if (const ResultCode r = CheckUpdateVersions(request, session, plan); r != RC_OK) {
            return r;
        }
    }
    FlashRewrite update(
        session.tcon, bytes, from,
        {"tconctl", "Updating", request.backup, /*verifyAtEnd=*/true, std::nullopt});
    // A file that stood under the backup's name before is someone else's, refused by the pass.
    std::error_code ec;
    const bool backupWasThere =
        !request.backup.empty() &&
        std::filesystem::exists(std::filesystem::symlink_status(request.backup, ec));
    const ResultCode r = update.Run();
    if (!backupWasThere) {
        KeepBackupsRecord(request.backup, from, bytes.size());
    }
    TellNotes(update.Notes());
    TellNotes(update.PreviousNote());
    if (r == RC_OK) {
        return Tell(request, "updated", "",
                    "Updated and verified " + range + " from " + request.image.string() +
                        update.SkippedWords(),
                    RC_OK);
    }
    if (update.Written()) {
        // Every sector holds the image, verified; only the protection did not go back.
        return Tell(request, "updated", "", update.Failure() + "; the flash holds the image", r);
    }
    if (update.PutBack().empty()) {
        // Nothing was erased: no backup could be kept, or the first steps failed.
        return Tell(request, "not started", update.JournalFile(), update.Failure(), r);
    }
    if (update.PutBackDone()) {
        return Tell(request, "put back", "",
                    update.Failure() + "; not updated: " + update.PutBack(), RC_PUT_BACK);
    }
    return Tell(request, "not put back", update.JournalFile(),
                update.Failure() + "; not updated: " + update.PutBack(), RC_NOT_PUT_BACK);
}

CLI::App* AddUpdateCommand(CLI::App& app, UpdateRequest& request) {
    auto* update = app.add_subcommand(
        "update",
        "Write an update image where zelvo writes it, backed up first and put back on failure "
        "(asks first)");
    update->add_option("IMAGE", request.image, "update image (.vec)")
        ->required()
        ->check(AFileName());
    update->add_flag("--cfg", request.config, "a configuration image (flash 0x0000 to 0x3FFF)");
    update
        ->add_option("--backup", request.backup,
                     "also keep the sectors as they were in FILE, as a dump that restore takes")
        ->check(AFileName());
    update->add_option("--sha256", request.sha256,
                       "the image's SHA-256 as its maker published it (64 hexadecimal digits)");
    update->add_flag("--allow-older", request.allowOlder,
                     "write an image older than the panel's firmware or configuration");
    update->add_flag("--allow-reinstall", request.allowReinstall,
                     "write an image of the version the panel holds");
    update->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    update->add_flag("--json", request.json, "print the outcome as one JSON object");
    AddIgnorePowerFlag(*update, request.ignorePower);
    return update;
}

// The service tool's update: an update image written where the updater writes it, with the
// updater's image checks, a backup kept first, every sector read back as it is written and the
// whole range verified at the end, and the backup put back when any of it fails.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "confirm.h"
#include "flash_rewrite.h"
#include "platform/terminal.h"
#include "session.h"

namespace {

std::string Range(std::uint32_t from, std::size_t length) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%06X-0x%06zX", from, from + length - 1);
    return text;
}

ResultCode Tell(const UpdateRequest& request, const std::string& outcome, const std::string& range,
                const std::string& journal, const std::string& detail, ResultCode code) {
    if (request.json) {
        const nlohmann::json answer = {{"outcome", outcome},
                                       {"sectors", range},
                                       {"journal", journal},
                                       {"detail", detail},
                                       {"exit_code", code}};
        std::printf("%s\n", answer.dump().c_str());
        KeepCodeWhateverTheAnswer();
        return code;
    }
    if (code != RC_OK) {
        return Refuse(detail, code);
    }
    std::printf("%s\n", detail.c_str());
    KeepCodeWhateverTheAnswer();
    return RC_OK;
}

}  // namespace

ResultCode RunUpdate(const UpdateRequest& request) {
    std::uint32_t from = 0;
    std::vector<std::uint8_t> bytes;
    if (const ResultCode r = LoadImageForFlash(request.image, request.config, from, bytes);
        r != RC_OK) {
        return r;
    }
    const std::string range = Range(from, bytes.size());
    // Asked before the panel is opened: the panel's lock is not held while a person thinks.
    if (!request.yes) {
        if (const ResultCode r = Confirm("update", "Erase the flash at " + range + " and write " +
                                                       request.image.string() + " there?");
            r != RC_OK) {
            return r;
        }
    }
    Session session;
    if (const ResultCode r = session.OpenForFlash(); r != RC_OK) {
        return r;
    }
    FlashRewrite update(session.tcon, bytes, from,
                        {"tconctl", "Updating", request.backup, /*verifyAtEnd=*/true});
    const ResultCode r = update.Run();
    TellNotes(update.Notes());
    if (r == RC_OK) {
        return Tell(request, "updated", range, "",
                    "Updated and verified " + range + " from " + request.image.string(), RC_OK);
    }
    if (update.Written()) {
        // Every sector holds the image, verified; only the protection did not go back.
        return Tell(request, "updated", range, "", update.Failure() + "; the flash holds the image",
                    r);
    }
    if (update.PutBack().empty()) {
        // Nothing was erased: no backup could be kept, or the first steps failed.
        return Tell(request, "not started", range, update.JournalFile(), update.Failure(), r);
    }
    if (update.PutBackDone()) {
        return Tell(request, "put back", range, "",
                    update.Failure() + "; not updated: " + update.PutBack(), RC_PUT_BACK);
    }
    return Tell(request, "not put back", range, update.JournalFile(),
                update.Failure() + "; not updated: " + update.PutBack(), RC_NOT_PUT_BACK);
}

CLI::App* AddUpdateCommand(CLI::App& app, UpdateRequest& request) {
    auto* update = app.add_subcommand(
        "update",
        "Write an update image where zelvo writes it, backed up first and put back on failure "
        "(asks first)");
    update->add_option("IMAGE", request.image, "update image (.vec)")->required();
    update->add_flag("--cfg", request.config, "a configuration image (flash 0x0000 to 0x3FFF)");
    update->add_option("--backup", request.backup,
                       "also keep the sectors as they were in FILE, as a dump that restore takes");
    update->add_flag("--yes", request.yes, "do not ask; needed when input is not a terminal");
    update->add_flag("--json", request.json, "print the outcome as one JSON object");
    return update;
}

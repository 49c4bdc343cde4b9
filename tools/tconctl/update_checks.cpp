/*
 * Decides whether an update image may go over what the panel holds, and words the question a
 * person is asked first. LoadUpdateImage fills the plan from the file alone; CheckUpdateVersions
 * then reads that plan beside the panel's own versions, so it must come second and needs an opened
 * session. A refusal is printed where it is found and comes back as the result code, while RC_OK
 * from the second step leaves the question ready.
 */
#include "update_checks.h"

#include <algorithm>
#include <cstdio>

#include "engine/updater_host.h"
#include "image/checked_image.h"
#include "panel_info.h"
#include "session.h"
#include "updater/vec_loader.h"

namespace {

// Pads to four digits, so version 0x12 reads 0x0012 in the refusals and the question alike.
std::string Version(std::uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", version);
    return text;
}

}  // namespace

ResultCode LoadUpdateImage(const UpdateRequest& request, UpdatePlan& plan) {
    ImageFacts facts;
    if (const ResultCode r = LoadImageForFlash(request.image, request.config, plan.from, plan.bytes,
                                               request.sha256, &facts);
        r != RC_OK) {
        return r;
    }
    // CheckUpdateVersions picks the panel's configuration or firmware version by this kind, so
    // both sides of the comparison concern the same region.
    plan.kind = request.config ? vec_cfg : vec_code;
    plan.imageVersion = image::ComparableVersion(plan.kind, facts.version);
    plan.sha256 = facts.sha256;
    return RC_OK;
}

ResultCode CheckUpdateVersions(const UpdateRequest& request, Session& session, UpdatePlan& plan) {
    // As `info` reads them.
    PanelInfo info;
    if (const ResultCode r = GatherPanelInfo(session, info); r != RC_OK) {
        return r;
    }
    const auto panelVersion = static_cast<std::uint16_t>(
        plan.kind == vec_cfg ? info.ConfigVersion() : info.FirmwareVersion());
    const char* what = request.config ? "configuration" : "firmware";
    const std::string name = EscapedForLine(request.image.string());
    const std::string versions = name + " (" + what + " " + Version(plan.imageVersion) + ") over " +
                                 what + " " + Version(panelVersion);
    // A pass that was cut off left its journal: the version the panel reports now may be the
    // half-written image's, and the same update run again is what finishes it.
    const std::vector<WaitingJournal> waiting = WaitingJournals();
    // An entry with an empty program is a journal that could not be read; it does not prove that a
    // pass was cut off, so it lifts no refusal.
    const bool unfinished = std::any_of(waiting.begin(), waiting.end(),
                                        [](const WaitingJournal& j) { return !j.program.empty(); });
    // An unfinished pass counts as a newer image, so neither refusal below can stop it, even
    // without --allow-older or --allow-reinstall.
    switch (unfinished ? image::VersionVerdict::kNewer
                       : image::WhetherToReplace(plan.imageVersion, panelVersion,
                                                 request.allowOlder, request.allowReinstall)) {
        case image::VersionVerdict::kOlderRefused:
            return Refuse("not writing " + versions + ": the image is older than the panel's; " +
                              "--allow-older writes it all the same; nothing was written",
                          RC_VERSION_REFUSED);
        case image::VersionVerdict::kSameRefused:
            return Refuse("not writing " + versions +
                              ": the panel holds that version already; --allow-reinstall writes "
                              "it again; nothing was written",
                          RC_VERSION_REFUSED);
        default:
            break;
    }
    char range[32];
    // The end is the last byte erased, not the one after it: 0x2000 bytes from 0x4000 give
    // 0x004000-0x005FFF.
    std::snprintf(range, sizeof range, "0x%06X-0x%06zX", plan.from,
                  plan.from + plan.bytes.size() - 1);
    plan.question = "Write " + name + " (" + what + " " + Version(plan.imageVersion) +
                    ", SHA-256 " + plan.sha256 + ") over " + what + " " + Version(panelVersion) +
                    (unfinished ? " (a pass left unfinished: its journal waits)" : "") +
                    ", erasing the flash at " + range + "?";
    return RC_OK;
}

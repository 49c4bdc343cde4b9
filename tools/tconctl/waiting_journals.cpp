/*
 * Lists the flash backups kept in journal files and words them for a person. WaitingJournals and
 * PreviousStates walk two kinds of journal in the same way: a file that could be read gives its
 * program, sectors and panel, one that could not gives only its name and the problem. The line
 * builders tell these apart by whether the program is empty, so a readable entry needs that field
 * set. Versions come from the saved bytes, without asking the panel.
 */
#include "waiting_journals.h"

#include <cstdio>

#include "engine/flash_safeguard.h"
#include "engine/tcon_protocol.h"
#include "engine/updater_host.h"
#include "image/checked_image.h"
#include "journal_set_aside.h"

namespace {

// Two digits for each byte keep leading zeros: bytes 0x0A and 0x01 give "0a01", not "a1".
std::string SinkIdHex(const FlashBackup& backup) {
    std::string hex;
    for (const std::uint8_t byte : backup.panel.sinkId) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

}  // namespace

std::vector<WaitingJournal> WaitingJournals(JournalPlaceFrom from) {
    PanelJournal journal(from);
    std::string error;
    std::vector<WaitingJournal> waiting;
    for (const PanelJournal::Found& found : journal.AllWaiting(error)) {
        WaitingJournal one;
        one.file = found.file.string();
        if (found.backup) {
            one.program = found.backup->program;
            one.sectors = SectorRange(*found.backup);
            one.sinkId = SinkIdHex(*found.backup);
        } else {
            // An unreadable journal is still listed, so that the person learns of the file and
            // what is wrong with it.
            one.problem = found.problem;
        }
        waiting.push_back(std::move(one));
    }
    return waiting;
}

std::string WaitingJournalLines(const std::vector<WaitingJournal>& journals) {
    std::string lines;
    for (const WaitingJournal& journal : journals) {
        if (journal.program.empty()) {
            // Not "run tconctl recover": it cannot put back what it cannot read.
            lines += "Journal waiting       : " + journal.file + " (" + journal.problem +
                     "): " + kSetAsideAdvice + "\n";
        } else {
            lines += "Journal waiting       : " + journal.file + " (left by " + journal.program +
                     ", " + journal.sectors + ", panel " + journal.sinkId +
                     "): run tconctl recover\n";
        }
    }
    return lines;
}

void PrintWaitingJournals(const std::vector<WaitingJournal>& journals) {
    // Written as plain text, not as a format, so a percent sign in a file name prints as it
    // stands.
    std::fputs(WaitingJournalLines(journals).c_str(), stdout);
}

StateVersions VersionsIn(const FlashBackup& state) {
    StateVersions versions;
    const auto at = [&](std::uint32_t address) -> std::optional<std::uint16_t> {
        // Both bytes of the version must lie inside the saved range. With 0x1000 bytes from
        // 0x4000, address 0x4FFE can be read, but 0x4FFF would need a byte at 0x5000 and gives no
        // value.
        if (address < state.base || address + 2 > state.base + state.bytes.size()) {
            return std::nullopt;
        }
        const std::size_t i = address - state.base;
        // The high byte comes first: 0x01 followed by 0x23 is version 0x0123.
        return static_cast<std::uint16_t>(state.bytes[i] << 8 | state.bytes[i + 1]);
    };
    using namespace protocol::flash;
    // This tests whether the bytes were saved, not their value, so a version of zero still counts.
    // A state that covers only one region leaves the other version unset.
    if (const auto code = at(kCodeBase + kCodeVersionOffset)) {
        versions.firmware = image::ComparableVersion(vec_code, *code);
    }
    if (const auto config = at(kConfigBase + kConfigVersionOffset)) {
        versions.configuration = image::ComparableVersion(vec_cfg, *config);
    }
    return versions;
}

std::string VersionWords(const StateVersions& versions) {
    std::string words;
    char text[40];
    if (versions.firmware) {
        std::snprintf(text, sizeof text, "firmware 0x%04X", *versions.firmware);
        words = text;
    }
    if (versions.configuration) {
        std::snprintf(text, sizeof text, "configuration 0x%04X", *versions.configuration);
        // The comma is added only when a firmware version stands before it, as in "firmware
        // 0x0102, configuration 0x0203".
        words += (words.empty() ? "" : ", ") + std::string(text);
    }
    // A state may cover sectors that hold neither version; these words keep its line from having a
    // gap there.
    return words.empty() ? "no version bytes" : words;
}

std::vector<PreviousState> PreviousStates(JournalPlaceFrom from) {
    // The kind passed here selects the states kept for a rollback, where WaitingJournals leaves it
    // at the default.
    PanelJournal states(from, JournalKind::kPreviousState);
    std::string error;
    std::vector<PreviousState> kept;
    for (const PanelJournal::Found& found : states.AllWaiting(error)) {
        PreviousState one;
        one.file = found.file.string();
        if (found.backup) {
            one.program = found.backup->program;
            one.sectors = SectorRange(*found.backup);
            one.keptAt = found.backup->keptAt;
            one.versions = VersionsIn(*found.backup);
            one.sinkId = SinkIdHex(*found.backup);
        } else {
            one.problem = found.problem;
        }
        kept.push_back(std::move(one));
    }
    return kept;
}

std::string PreviousStateLines(const std::vector<PreviousState>& states) {
    std::string lines;
    for (const PreviousState& state : states) {
        // A state that could not be read has no versions or time to show, and its line offers no
        // rollback.
        if (state.program.empty()) {
            lines += "Previous state        : " + state.file + " (" + state.problem +
                     "): no rollback uses it\n";
        } else {
            lines += "Previous state        : " + state.file + " (" + state.sectors + ", " +
                     VersionWords(state.versions) + ", kept by " + state.program + " at " +
                     state.keptAt + ", panel " + state.sinkId +
                     "): tconctl rollback writes it back\n";
        }
    }
    return lines;
}

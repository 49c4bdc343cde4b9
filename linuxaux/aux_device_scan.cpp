/*
 * Reads the DP AUX channels and display connectors from sysfs and matches one with the other.
 * Connectors are gathered first, because the ties need the whole list. A channel whose "device"
 * link leads to a connector is tied at once, and the others go through the tie rules in a fixed
 * order. A non-empty tiedBy marks a channel as settled and its connectorFolder marks that
 * connector as taken, so later rules pass over both.
 */
#include "linuxaux/aux_device_scan.h"

#include "linuxaux/aux_connector_ties.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

namespace linuxaux {
namespace fs = std::filesystem;

namespace {

constexpr const char* kClassEntryPrefix = "drm_dp_aux";

// A sysfs attribute's first line; empty when it cannot be read (an attribute that a kernel does
// not have, or a device that went away while we looked).
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsDigits(std::string::const_iterator from, std::string::const_iterator to) {
    // An empty range is not a number, so "card-eDP-1" is refused.
    return from != to && std::all_of(from, to, [](char c) { return c >= '0' && c <= '9'; });
}

// "card0-eDP-1" as the DRM core names a connector's device: the card, a dash, the connector.
bool SplitConnectorName(const std::string& folder, std::string& card, std::string& connector) {
    // The first dash splits the name, since connector names hold dashes of their own:
    // "card0-HDMI-A-1" gives "card0" and "HDMI-A-1".
    const auto dash = folder.find('-');
    // The prefix test has to come before the digit test: once the name starts with "card", the
    // dash is at index 4 or later and the iterator range is valid.
    if (folder.rfind("card", 0) != 0 || dash == std::string::npos || dash + 1 == folder.size() ||
        !IsDigits(folder.begin() + 4, folder.begin() + static_cast<long>(dash))) {
        return false;
    }
    card = folder.substr(0, dash);
    connector = folder.substr(dash + 1);
    return true;
}

bool IsAuxEntry(const std::string& name) {
    return name.size() > std::char_traits<char>::length(kClassEntryPrefix) &&
           name.rfind(kClassEntryPrefix, 0) == 0;
}

// drm_dp_aux_bus.c names the device of a panel on the channel's AUX bus "aux-<parent>" and puts
// it on the "dp-aux" bus, below the channel's parent.
bool HasPanelOnAuxBus(const fs::path& parent) {
    std::error_code ec;
    const fs::path panel = parent / ("aux-" + parent.filename().string());
    // Resolving fails when there is no such child device, and that counts as no panel.
    const fs::path bus = fs::canonical(panel / "subsystem", ec);
    return !ec && bus.filename() == "dp-aux";
}

// The parent as the "device" link names it. Resolved rather than read: the link's text is
// relative ("../../card0-eDP-1").
void TakeParent(const fs::path& entry, AuxDevice& device) {
    std::error_code ec;
    // A failed check also ends as "none", the parent value that the tie by channel name requires.
    if (!fs::is_symlink(entry / "device", ec)) {
        device.parent = "none";
        return;
    }
    const fs::path parent = fs::canonical(entry / "device", ec);
    std::string card;
    std::string connector;
    // A link that exists but cannot be resolved is still a parent, only one whose AUX bus cannot
    // be looked at.
    if (ec || !SplitConnectorName(parent.filename().string(), card, connector)) {
        device.parent = "device";
        device.panelOnAuxBus = !ec && HasPanelOnAuxBus(parent);
        return;
    }
    device.parent = "connector";
    // The resolved path becomes connectorFolder. ScanConnectors resolves its folders too, and the
    // tests for a taken connector rely on the two being equal.
    TakeConnector(ReadConnector(parent), "parent", device);
}

std::vector<ConnectorState> ScanConnectors() {
    std::vector<ConnectorState> connectors;
    std::error_code ec;
    // A missing folder gives an empty list, and an error part-way ends the loop with the
    // connectors read so far.
    for (fs::directory_iterator entries(kDrmClassFolder, ec), end; !ec && entries != end;
         entries.increment(ec)) {
        std::string card;
        std::string connector;
        if (!SplitConnectorName(entries->path().filename().string(), card, connector)) {
            continue;
        }
        // Kept apart from the loop's own error code, so that one connector that vanished is
        // skipped without ending the scan.
        std::error_code resolved;
        const fs::path folder = fs::canonical(entries->path(), resolved);
        if (!resolved) {
            connectors.push_back(ReadConnector(folder));
        }
    }
    // Cards sort by number, so card2 comes before card10; connectors within a card sort as text,
    // so "DP-10" comes before "DP-2".
    std::sort(connectors.begin(), connectors.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(TrailingNumber(a.card), a.connector) <
               std::make_tuple(TrailingNumber(b.card), b.connector);
    });
    return connectors;
}

// A channel registered without its connector is tied to the one connector whose "ddc" adapter
// carries its name, and only when no other channel carries that name: the DRM core names a
// channel's I2C adapter after the channel, so the name is the link, and a shared name is none.
void TieByDdc(std::vector<AuxDevice>& devices, const std::vector<ConnectorState>& connectors) {
    // Channels already tied are counted as well: a name shared with one of them is still
    // ambiguous.
    std::map<std::string, int> channelsNamed;
    for (const AuxDevice& device : devices) {
        ++channelsNamed[device.name];
    }
    for (AuxDevice& device : devices) {
        if (!device.tiedBy.empty() || device.name.empty() || channelsNamed[device.name] != 1) {
            continue;
        }
        const ConnectorState* match = nullptr;
        int matches = 0;
        for (const ConnectorState& connector : connectors) {
            // Worked out afresh for each channel, because a tie made earlier in this loop takes
            // its connector out of the running.
            const bool taken = std::any_of(devices.begin(), devices.end(), [&](const auto& other) {
                return other.connectorFolder == connector.folder;
            });
            if (!taken && connector.ddcName == device.name) {
                match = &connector;
                ++matches;
            }
        }
        // With no match or several, the channel is left as it was for the later rules, which also
        // fill in the reason.
        if (matches == 1) {
            TakeConnector(*match, "ddc", device);
        }
    }
}

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    // Bytes 0x80 to 0xC1 and those above 0xF4 cannot begin a valid sequence and fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 0x03 and ends as 0xE9.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // The minimum refuses overlong forms, such as E0 80 80 for zero; ED A0 80 decodes to 0xD800
    // and is refused as a surrogate.
    return value >= minimum && value <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

// Copies the connector's state as it was read, so the device does not follow later changes.
// Clearing untied removes a reason that an earlier rule may have left.
void TakeConnector(const ConnectorState& state, const std::string& tiedBy, AuxDevice& device) {
    device.tiedBy = tiedBy;
    device.untied.clear();
    device.card = state.card;
    device.connector = state.connector;
    device.status = state.status;
    device.enabled = state.enabled;
    device.dpms = state.dpms;
    device.connectorFolder = state.folder;
}

bool ConnectorState::IsEmbeddedPanel() const {
    return connector.rfind("eDP-", 0) == 0;
}

bool ConnectorState::IsLit() const {
    return enabled == "enabled" && dpms == "On";
}

std::string ConnectorState::Name() const {
    return card + "-" + connector;
}

bool AuxDevice::IsEmbeddedPanel() const {
    return connector.rfind("eDP-", 0) == 0;
}

bool AuxDevice::IsLit() const {
    return enabled == "enabled" && dpms == "On";
}

std::string AuxDevice::Label() const {
    return devicePath.string() + " (" + (card.empty() ? "no connector" : card + "-" + connector) +
           ")";
}

ConnectorState ReadConnector(const fs::path& folder) {
    ConnectorState state;
    // The result is ignored: a folder name of another form leaves card and connector empty.
    SplitConnectorName(folder.filename().string(), state.card, state.connector);
    state.folder = folder;
    state.status = EscapedText(ReadAttribute(folder / "status"));
    state.enabled = EscapedText(ReadAttribute(folder / "enabled"));
    state.dpms = EscapedText(ReadAttribute(folder / "dpms"));
    std::error_code ec;
    // Without a "ddc" the name stays empty and ties nothing, since TieByDdc skips channels that
    // have no name.
    if (fs::exists(folder / "ddc", ec)) {
        state.ddcName = EscapedText(ReadAttribute(folder / "ddc" / "name"));
    }
    return state;
}

// Gives 12 for "drm_dp_aux12" and 0 when no digit ends the text. Reading stops once the value
// reaches 100000, so it never exceeds 999999 and cannot overflow; longer numbers compare by their
// leading digits.
unsigned TrailingNumber(const std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') {
        --start;
    }
    unsigned value = 0;
    for (std::size_t i = start; i < text.size() && value < 100000; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// Keeps printable ASCII and valid UTF-8 and writes other bytes as hex, so a tab becomes \x09 and a
// stray control byte cannot break up a report line. A backslash is kept as it is, so the result
// cannot be turned back into the original bytes with certainty.
std::string EscapedText(const std::string& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            text += bytes[at++];
            continue;
        }
        if (const std::size_t length = byte >= 0x80 ? Utf8Length(bytes, at) : 0; length > 0) {
            text.append(bytes, at, length);
            at += length;
            continue;
        }
        // Room for the backslash, the x, two hex digits and the terminating null.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        text += escape;
        ++at;
    }
    return text;
}

AuxScan ScanAuxDevices() {
    AuxScan scan;
    scan.connectors = ScanConnectors();
    std::error_code ec;
    fs::directory_iterator entries(kAuxClassFolder, ec);
    // The connectors are still returned, so a caller can report them even when the AUX class
    // folder cannot be opened.
    if (ec) {
        return scan;
    }
    scan.interfacePresent = true;
    for (const auto& entry : entries) {
        const std::string node = entry.path().filename().string();
        if (!IsAuxEntry(node)) {
            continue;
        }
        AuxDevice device;
        device.node = node;
        device.devicePath = fs::path(kDeviceFolder) / node;
        device.name = EscapedText(ReadAttribute(entry.path() / "name"));
        device.dev = EscapedText(ReadAttribute(entry.path() / "dev"));
        TakeParent(entry.path(), device);
        scan.devices.push_back(std::move(device));
    }
    // By number, because as text "drm_dp_aux10" would come before "drm_dp_aux2".
    std::sort(scan.devices.begin(), scan.devices.end(), [](const AuxDevice& a, const AuxDevice& b) {
        return TrailingNumber(a.node) < TrailingNumber(b.node);
    });
    // The order matters, since a connector taken by one rule is gone for the next. Links by name
    // run before the two rules that pair a single remaining channel with a single remaining eDP
    // connector.
    TieByDdc(scan.devices, scan.connectors);
    TieByChannelName(scan.devices, scan.connectors);
    TieByPanelOnAuxBus(scan.devices, scan.connectors);
    TieByOlderNouveauName(scan.devices, scan.connectors);
    return scan;
}

}  // namespace linuxaux

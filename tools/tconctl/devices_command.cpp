#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "control_library.h"
#include "session.h"
#include "waiting_journals.h"

namespace {

struct Column {
    const char* title;
    const char* key;
};

// ENABLED and DPMS say whether the panel is lit (only a lit panel is used); PSR and REPLAY
// whether the driver has the panel refresh itself, which shares the channel with the tools.
constexpr Column kColumns[] = {
    {"DEVICE", "device"}, {"CARD", "card"},       {"CONNECTOR", "connector"},
    {"STATUS", "status"}, {"ENABLED", "enabled"}, {"DPMS", "dpms"},
    {"PSR", "psr"},       {"REPLAY", "replay"},   {"NAME", "name"},
    {"USE", "use"}};

// A missing key, a value that is not a string and an empty string all give "-", so no cell is left
// blank. PrintTable measures and prints through this same function, which keeps the widths true to
// the text.
std::string Field(const nlohmann::json& device, const char* key) {
    const auto value = device.find(key);
    return value != device.end() && value->is_string() && !value->get<std::string>().empty()
               ? value->get<std::string>()
               : "-";
}

std::string Table(const nlohmann::json& devices) {
    std::vector<std::size_t> widths;
    for (const Column& column : kColumns) {
        std::size_t width = std::string(column.title).size();
        for (const auto& device : devices) {
            width = std::max(width, Field(device, column.key).size());
        }
        widths.push_back(width);
    }
    std::string table;
    auto printRow = [&](auto cell) {
        std::string line;
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
            std::string text = cell(kColumns[i]);
            if (i + 1 < std::size(kColumns)) {
                text.resize(widths[i] + 2, ' ');
            }
            line += text;
        }
        table += line + "\n";
    };
    printRow([](const Column& column) { return std::string(column.title); });
    for (const auto& device : devices) {
        printRow([&](const Column& column) { return Field(device, column.key); });
    }
    return table;
}

}  // namespace

DevicesListing ListDevices() {
    DevicesListing listing;
    // Read from the folder alone: listing never opens the panel, which another program may hold.
    const std::string journals =
        WaitingJournalLines(WaitingJournals(JournalPlaceFrom::kRuntimeModules)) +
        PreviousStateLines(PreviousStates(JournalPlaceFrom::kRuntimeModules));
    const auto reporter = FindDeviceReporter();
    if (!reporter) {
        // The graphics driver's runtimes (and the simulated panel) list no devices of their own:
        // what can be told is which of them is there.
        std::string there;
        std::string names;
        for (const RuntimeFile& file : RuntimeFiles()) {
            names += (names.empty() ? "" : " nor ") + file.fileName;
            if (!file.path.empty()) {
                there += file.label + ": " + file.path.string() + " (" + file.kind + ")\n";
            }
        }
        if (there.empty()) {
            listing.text = journals;
            listing.problem = "no graphics runtime where the AUX layer loads it (" +
                              RuntimeFolders() + " holds neither " + names +
                              "): no panel can be reached";
            listing.code = RC_AUX;
            return listing;
        }
        listing.text = there +
                       "No DP AUX devices to list: a graphics runtime has none; tconctl info shows "
                       "the panel it reaches.\n" +
                       journals;
        return listing;
    }
    listing.text =
        std::string(reporter->module.runtime->moduleLabel) + ": " + reporter->module.file + "\n";
    const auto devices = reporter->report.value("devices", nlohmann::json::array());
    if (!devices.empty()) {
        listing.text += Table(devices);
    }
    listing.text += journals;
    listing.problem = reporter->report.value("problem", "");
    if (!listing.problem.empty()) {
        listing.code = RC_AUX;
    }
    return listing;
}

ResultCode RunDevices() {
    const DevicesListing listing = ListDevices();
    std::fputs(listing.text.c_str(), stdout);
    if (!listing.problem.empty()) {
        return Refuse(listing.problem, listing.code);
    }
    return listing.code;
}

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

std::string Field(const nlohmann::json& device, const char* key) {
    const auto value = device.find(key);
    return value != device.end() && value->is_string() && !value->get<std::string>().empty()
               ? value->get<std::string>()
               : "-";
}

void PrintTable(const nlohmann::json& devices) {
    std::vector<std::size_t> widths;
    for (const Column& column : kColumns) {
        std::size_t width = std::string(column.title).size();
        for (const auto& device : devices) {
            width = std::max(width, Field(device, column.key).size());
        }
        widths.push_back(width);
    }
    auto printRow = [&](auto cell) {
        std::string line;
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
            std::string text = cell(kColumns[i]);
            if (i + 1 < std::size(kColumns)) {
                text.resize(widths[i] + 2, ' ');
            }
            line += text;
        }
        std::printf("%s\n", line.c_str());
    };
    printRow([](const Column& column) { return std::string(column.title); });
    for (const auto& device : devices) {
        printRow([&](const Column& column) { return Field(device, column.key); });
    }
}

}  // namespace

ResultCode RunDevices() {
    const std::vector<gpuaux::RuntimeModule> modules = gpuaux::RuntimeModules();
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [](const auto& module) { return !module.file.empty(); });
    if (found == modules.end()) {
        return Refuse("no graphics runtime beside the program: nothing to list", RC_AUX);
    }
    // Read from the folder alone: listing never opens the panel, which another program may hold.
    const std::vector<WaitingJournal> journals = WaitingJournals(JournalPlaceFrom::kRuntimeModules);
    const auto reporter = FindDeviceReporter();
    if (!reporter) {
        PrintWaitingJournals(journals);
        return Refuse(found->file +
                          " lists no DP AUX devices: it is not the library for real panels "
                          "(a build tree holds the simulated panel)",
                      RC_INVALID);
    }
    std::printf("%s: %s\n", reporter->module.runtime->moduleLabel, reporter->module.file.c_str());
    const auto devices = reporter->report.value("devices", nlohmann::json::array());
    if (!devices.empty()) {
        PrintTable(devices);
    }
    PrintWaitingJournals(journals);
    const std::string problem = reporter->report.value("problem", "");
    if (!problem.empty()) {
        return Refuse(problem, RC_AUX);
    }
    return RC_OK;
}

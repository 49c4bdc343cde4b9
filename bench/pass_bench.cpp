// Each pass of the tools on the simulated panel, against the least time it could take: the pauses
// that its own code asks for plus its AUX transactions at the panel's latency. Whole passes are
// the unit, so this is a plain program rather than a micro-benchmark.
//
//   pass_bench [--label=NAME] [--no-header] [LATENCY_US...]     (default latencies: 0 and 500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpuaux/aux_layer.h"
#include "gpuaux/aux_record.h"
#include "platform/environment.h"
#include "platform/sleep.h"
#include "rework_pass.h"
#include "sim/sample_images.h"
#include "task_host.h"
#include "tools/tconctl/commands.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSectorBytes = 0x1000;  // the flash's erase unit

struct Measure {
    std::string pass;
    bool succeeded;
    double wallMs;
    std::uint64_t transactions;
    double pausesMs;
    double floorMs;
    unsigned latencyUs;
};

using Bytes = std::vector<std::uint8_t>;

void WriteFlash(const fs::path& folder, const Bytes& flash) {
    std::ofstream(folder / "panel.flash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
}

Bytes ReadFlash(const fs::path& folder) {
    std::ifstream in(folder / "panel.flash.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A panel with the factory images, not in rework mode, as a panel arrives on the line: the
// machine keeps nothing of it yet. The simulated library's state folder beside the panel file
// ("tcon-state") is emptied, so that no row costs what the rows before it left there: a journal,
// or a previous state that a pass looks at before it replaces it.
void FreshPanel(const fs::path& folder, unsigned latencyUs,
                nlohmann::json keys = nlohmann::json::object(),
                const Bytes& flash = tcon_sim::MakeFactoryFlash()) {
    fs::remove_all(folder / "tcon-state");
    WriteFlash(folder, flash);
    nlohmann::json panel = {{"flash", "panel.flash.bin"}, {"aux_latency_us", latencyUs}};
    panel.update(keys);
    std::ofstream(folder / "panel.json") << panel.dump(2);
}

// FreshPanel's panel with `code` in its code region in place of the factory's.
void PanelHoldingCode(const fs::path& folder, unsigned latencyUs, const Bytes& code) {
    Bytes flash = tcon_sim::MakeFactoryFlash();
    std::copy(code.begin(), code.end(), flash.begin() + tcon_sim::kCodeImageAddress);
    FreshPanel(folder, latencyUs, nlohmann::json::object(), flash);
}

// An update image as tconctl reads one: a hexadecimal byte per line.
fs::path WriteVec(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    char line[8];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(line, sizeof line, "%02X\n", byte);
        out << line;
    }
    return file;
}

// A panel that plays the record back, with the factory panel's other keys.
void ReplayPanel(const fs::path& folder, const std::string& record) {
    FreshPanel(folder, 0, {{"replay", record}});
}

// The pass with TCON_AUX_RECORD naming `record`, a file that must not exist yet.
bool Recorded(const fs::path& record, const std::function<bool()>& pass) {
    fs::remove(record);
    gpuaux::StopRecordingForTesting();
    platform::SetEnv(gpuaux::kRecordVariable, record.string());
    const bool succeeded = pass();
    const bool recorded = gpuaux::Recording();
    gpuaux::StopRecordingForTesting();
    platform::UnsetEnv(gpuaux::kRecordVariable);
    return succeeded && recorded;
}

// Recording alone, without the pass around it: what the layer adds to a pass of `transactions`
// calls, measured apart from the pauses, whose jitter on a busy machine is larger than it.
Measure RecordingAlone(const fs::path& folder, std::uint64_t transactions, double passFloorMs) {
    const fs::path record = folder / "alone.record.txt";
    const std::uint8_t frame[16] = {0x02, 0x00, 0x40, 0x00, 0x00, 0x10, 0x81};
    bool recorded = true;
    double fastestMs = 0;
    // The fastest of three: another program on the machine only ever makes a round slower.
    for (int round = 0; round < 3; ++round) {
        gpuaux::StopRecordingForTesting();  // closed first: Windows removes no open file
        fs::remove(record);
        platform::SetEnv(gpuaux::kRecordVariable, record.string());
        const auto start = std::chrono::steady_clock::now();
        gpuaux::StartRecording({nullptr, {}, "none", 0, 0});
        for (std::uint64_t i = 0; i < transactions; ++i) {
            gpuaux::RecordCall({true, 0x040B1, 16, frame, true, 0});
        }
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        recorded = recorded && gpuaux::Recording();
        fastestMs = round == 0 ? wallMs : std::min(fastestMs, wallMs);
    }
    gpuaux::StopRecordingForTesting();
    platform::UnsetEnv(gpuaux::kRecordVariable);
    fs::remove(record);
    return {"recording alone, the code update's transactions (floor: the pass's)",
            recorded,
            fastestMs,
            transactions,
            0,
            passFloorMs,
            0};
}

Measure Run(const std::string& pass, unsigned latencyUs, const std::function<bool()>& body) {
    double pausesMs = 0;
    auto previous = platform::ReplaceSleepForTesting([&](std::uint32_t ms) {
        pausesMs += ms;
        platform::SystemSleep(ms);
    });
    const auto transactionsBefore = gpuaux::Snapshot().transactionsMade;
    const auto start = std::chrono::steady_clock::now();
    const bool succeeded = body();
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto transactions = gpuaux::Snapshot().transactionsMade - transactionsBefore;
    platform::ReplaceSleepForTesting(std::move(previous));
    const double floorMs = pausesMs + static_cast<double>(transactions) * latencyUs / 1000.0;
    return {pass, succeeded, wallMs, transactions, pausesMs, floorMs, latencyUs};
}

// `tconctl update --yes --json IMAGE`, as a script runs it, done when the flash holds the image.
// The object --json asks for is what main() prints, so the table stays alone on standard output.
bool TconctlUpdate(const fs::path& folder, const fs::path& image, const Bytes& code) {
    UpdateRequest request;
    request.image = image;
    request.yes = true;
    request.json = true;
    if (RunUpdate(request) != RC_OK) {
        return false;
    }
    const Bytes flash = ReadFlash(folder);
    return std::equal(code.begin(), code.end(), flash.begin() + tcon_sim::kCodeImageAddress);
}

bool UpdaterTask(std::uint16_t command, std::int32_t kind, std::vector<std::uint8_t> image) {
    testsupport::TaskHost app(command, kind, std::move(image));
    return app.RunTask() == RC_OK;
}

std::vector<Measure> AllPasses(const fs::path& folder, unsigned latencyUs) {
    const auto config = tcon_sim::MakeConfigImage(tcon_sim::kConfigImageSize, {0x01, 0x03});
    const auto code = tcon_sim::MakeCodeImage(0xC000, 0x0134);  // twelve sectors
    std::vector<Measure> measures;
    FreshPanel(folder, latencyUs);
    measures.push_back(Run("configuration update", latencyUs,
                           [&] { return UpdaterTask(CMD_FILE | CMD_CFG, vec_cfg, config); }));
    FreshPanel(folder, latencyUs);
    measures.push_back(Run("code update, 12 sectors", latencyUs,
                           [&] { return UpdaterTask(CMD_FILE | CMD_FW, vec_code, code); }));
    // Its SP status never settles, so the SP-off wait runs its full 1800 cycles: the pass as it
    // was before the wait learned to end early.
    FreshPanel(folder, latencyUs, {{"sp_settle_reads", 1000000}});
    measures.push_back(Run("code update, SP-off wait of 1800 cycles", latencyUs,
                           [&] { return UpdaterTask(CMD_FILE | CMD_FW, vec_code, code); }));
    measures.push_back(
        Run("version check", latencyUs, [&] { return UpdaterTask(CMD_VERSION, vec_cfg, {}); }));
    FreshPanel(folder, latencyUs);
    measures.push_back(Run("rework", latencyUs, &ReworkPass));
    // What a record of the pass costs, and a playback of that record, which has no link latency.
    FreshPanel(folder, latencyUs);
    measures.push_back(Run("code update, 12 sectors, recorded", latencyUs, [&] {
        return Recorded(folder / "code.record.txt",
                        [&] { return UpdaterTask(CMD_FILE | CMD_FW, vec_code, code); });
    }));
    FreshPanel(folder, latencyUs);
    measures.push_back(Run("rework, recorded", latencyUs,
                           [&] { return Recorded(folder / "rework.record.txt", &ReworkPass); }));
    ReplayPanel(folder, "code.record.txt");
    measures.push_back(Run("code update, 12 sectors, played back", 0,
                           [&] { return UpdaterTask(CMD_FILE | CMD_FW, vec_code, code); }));
    const Measure& codeUpdate = measures[1];
    measures.push_back(RecordingAlone(folder, codeUpdate.transactions, codeUpdate.floorMs));
    // One failed call in the last sector's read-back, after which the update puts the backup
    // back: the pass counts as done when it failed and the flash is the factory's again.
    FreshPanel(folder, latencyUs,
               {{"fail_aux_at", codeUpdate.transactions - 200}, {"fail_aux_count", 1}});
    measures.push_back(
        Run("code update, 12 sectors, put back after a failure at the last sector", latencyUs, [&] {
            const bool failed = !UpdaterTask(CMD_FILE | CMD_FW, vec_code, code);
            return failed && ReadFlash(folder) == tcon_sim::MakeFactoryFlash();
        }));
    // The service tool's update of the same image. The panel holds the version before it, which
    // differs from the image in the one sector of the version bytes; with a byte of every sector
    // changed as well, no sector holds what the update writes.
    const fs::path image = WriteVec(folder / "code.vec", code);
    const Bytes previous = tcon_sim::MakeCodeImage(code.size(), 0x0133);
    Bytes changed = previous;
    for (std::size_t end = kSectorBytes; end <= changed.size(); end += kSectorBytes) {
        changed[end - 1] = static_cast<std::uint8_t>(~changed[end - 1]);
    }
    PanelHoldingCode(folder, latencyUs, changed);
    measures.push_back(Run("tconctl update, 12 sectors, all differ", latencyUs,
                           [&] { return TconctlUpdate(folder, image, code); }));
    PanelHoldingCode(folder, latencyUs, previous);
    measures.push_back(Run("tconctl update, 12 sectors, 11 equal", latencyUs,
                           [&] { return TconctlUpdate(folder, image, code); }));
    return measures;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<unsigned> latencies;
    std::string label = "native";
    bool header = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--label=")) {
            label = argument.substr(8);
        } else if (argument == "--no-header") {
            header = false;
        } else {
            latencies.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
        }
    }
    if (latencies.empty()) {
        latencies = {0, 500};
    }
    const fs::path folder = fs::temp_directory_path() / "pass_bench";
    fs::create_directories(folder);
    const fs::path previousFolder = fs::current_path();
    fs::current_path(folder);  // the version check and the rework write their files here
    platform::SetEnv("TCON_SIM_PANEL", (folder / "panel.json").string());

    bool allSucceeded = true;
    if (header) {
        std::printf(
            "| Build | Pass | AUX latency | Wall | AUX transactions | Pauses asked | Floor | "
            "Wall / floor |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    }
    for (const unsigned latencyUs : latencies) {
        for (const Measure& m : AllPasses(folder, latencyUs)) {
            allSucceeded = allSucceeded && m.succeeded;
            std::printf("| %s | %s%s | %.1f ms | %.2f s | %llu | %.2f s | %.2f s | %.3f |\n",
                        label.c_str(), m.pass.c_str(), m.succeeded ? "" : " (FAILED)",
                        m.latencyUs / 1000.0, m.wallMs / 1000,
                        static_cast<unsigned long long>(m.transactions), m.pausesMs / 1000,
                        m.floorMs / 1000, m.floorMs > 0 ? m.wallMs / m.floorMs : 0.0);
            std::fflush(stdout);
        }
    }
    fs::current_path(previousFolder);
    fs::remove_all(folder);
    return allSucceeded ? 0 : 1;
}

/*
 * Sets up a scratch folder, runs a program in it through AUX_NOTEBOOK and gathers the results.
 * SetUp makes folder_, which the panel, layout and output files share. A test makes its panels
 * first, names their paths in device entries, and passes those to Run or RunPath, which writes the
 * layout, starts the process and reads its output back. TearDown removes the folder with
 * everything in it.
 */
#include "notebook_fixture.h"

#include <unistd.h>

#include <fstream>

#include "platform/process.h"
#include "sim_panel_file.h"

namespace fs = std::filesystem;

void NotebookTest::SetUp() {
    // A fatal failure here skips the test body, though TearDown still runs, with folder_ empty.
    ASSERT_EQ(::geteuid(), 0u) << "these tests mount sysfs, /dev and FUSE files in a mount "
                                  "namespace of their own, which needs root (make test runs as "
                                  "root)";
    folder_ = testsupport::MakeScratchFolder("notebook");
    // The program may run as another user, in this folder.
    fs::permissions(folder_, fs::perms::all);
}

void NotebookTest::TearDown() {
    std::error_code ec;
    // Given an error code, remove_all does not throw, so a failed clean-up leaves the test's
    // result alone.
    fs::remove_all(folder_, ec);
}

std::vector<std::uint8_t> PanelFlash(std::uint16_t firmware, std::uint16_t configuration) {
    std::vector<std::uint8_t> flash(0x10000);
    for (std::size_t i = 0; i < flash.size(); ++i) {
        // i * 7 alone would repeat every 256 bytes; adding the page number makes pages differ, so
        // 0x0000 holds 0x00 and 0x0100 holds 0x01.
        flash[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    // Versions go in high byte first, after the pattern that would overwrite them: firmware 0x0120
    // gives 0x01, then 0x20.
    flash[0xA004] = static_cast<std::uint8_t>(firmware >> 8);
    flash[0xA005] = static_cast<std::uint8_t>(firmware);
    flash[0x02DA] = static_cast<std::uint8_t>(configuration >> 8);
    flash[0x02DB] = static_cast<std::uint8_t>(configuration);
    return flash;
}

fs::path NotebookTest::MakePanel(const std::string& name, const std::vector<std::uint8_t>& flash,
                                 nlohmann::json keys) {
    nlohmann::json panel = {{"flash", name + ".flash.bin"},
                            {"rework_mode", true},
                            {"status_reg1", 0x00},
                            {"status_reg2", 0x02},
                            {"build_date", {{"year", 2024}, {"month", 2}, {"day", 29}}}};
    // Replaces whole top-level values: a "build_date" in `keys` must bring all its parts, since
    // objects are not merged.
    panel.update(keys);
    std::ofstream(folder_ / (name + ".json")) << panel.dump(2);
    std::ofstream(folder_ / (name + ".flash.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flash.data()),
               static_cast<std::streamsize>(flash.size()));
    return folder_ / (name + ".json");
}

nlohmann::json NotebookTest::Device(const std::string& node, const std::string& connector,
                                    nlohmann::json extra) {
    nlohmann::json device = {{"node", node}, {"connector", connector}};
    device.update(extra);
    return device;
}

NotebookRun NotebookTest::Run(const nlohmann::json& devices, const std::string& program,
                              const std::vector<std::string>& arguments, nlohmann::json layout) {
    return RunPath(devices, Installed("bin/" + program), arguments, std::move(layout));
}

NotebookRun NotebookTest::RunPath(const nlohmann::json& devices, const fs::path& program,
                                  const std::vector<std::string>& arguments,
                                  nlohmann::json layout) {
    // Set last, these three keys win over the same keys in the caller's layout.
    layout["devices"] = devices;
    layout["directory"] = folder_.string();
    layout["counts"] = (folder_ / "counts.json").string();
    // Otherwise a run that writes no counts would hand back those of the run before.
    fs::remove(folder_ / "counts.json");
    std::ofstream(folder_ / "layout.json") << layout.dump(2);
    std::vector<std::string> notebookArguments = {(folder_ / "layout.json").string(),
                                                  program.string()};
    notebookArguments.insert(notebookArguments.end(), arguments.begin(), arguments.end());
    const int code = platform::RunProcess(AUX_NOTEBOOK, notebookArguments, folder_ / "out.txt",
                                          folder_ / "err.txt");
    const std::string counts = testsupport::ReadFileText(folder_ / "counts.json");
    // Empty text becomes a null json here, because parse would throw on it.
    return {code, testsupport::ReadFileText(folder_ / "out.txt"),
            testsupport::ReadFileText(folder_ / "err.txt"),
            counts.empty() ? nlohmann::json() : nlohmann::json::parse(counts)};
}

std::vector<std::uint8_t> NotebookTest::Flash(const std::string& panel) const {
    return FileBytes(folder_ / (panel + ".flash.bin"));
}

fs::path NotebookTest::Installed(const std::string& relative) {
    return fs::path(REAL_TREE) / relative;
}

std::vector<std::uint8_t> NotebookTest::FileBytes(const fs::path& file) {
    const std::string text = testsupport::ReadFileText(file);
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> NotebookTest::Sample(const std::string& name) {
    return FileBytes(fs::path(SAMPLES) / name);
}

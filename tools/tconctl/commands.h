// tconctl's commands. Arguments arrive checked; each returns the exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_codes.h"

namespace CLI {
class App;
}

// --ignore-power, for the commands that write the panel: go on on a low battery.
void AddIgnorePowerFlag(CLI::App& command, bool& ignorePower);

enum class InfoFormat { kText, kJson };
ResultCode RunInfo(InfoFormat format = InfoFormat::kText);
ResultCode RunDevices();
// What `devices` prints on standard output, and the line it ends with on standard error when it
// ends with a code other than 0.
struct DevicesListing {
    std::string text;
    std::string problem;
    ResultCode code = RC_OK;
};
DevicesListing ListDevices();
ResultCode RunReadReg(std::uint16_t reg);
ResultCode RunWriteReg(std::uint16_t reg, std::uint8_t value);

struct DumpRequest {
    std::filesystem::path file;
    std::uint32_t from = 0x0000;
    std::uint32_t length = 0xC000;  // both images: configuration and code
    bool force = false;
};
ResultCode RunDump(const DumpRequest& request);

// Restore and verify take their numbers as the user typed them and check them themselves, so that
// every refusal comes before the panel is opened.
struct RestoreRequest {
    std::filesystem::path file;
    std::string from;          // empty: where the copy records it came from
    bool yes = false;          // no question asked
    bool ignorePower = false;  // go on on a battery below the threshold
};
ResultCode RunRestore(const RestoreRequest& request);
// Adds the subcommand that fills `request`.
CLI::App* AddRestoreCommand(CLI::App& app, RestoreRequest& request);

// The bytes the updater writes for an image, and where: a configuration image fills the four
// configuration sectors, a code image its whole sectors from the code region's start, the rest of
// the last sector being the loader's erased-byte fill either way. A refusal has its line.
// With `sha256` (64 hexadecimal digits) the file must have that digest, else the one its digest
// file FILE.sha256 gives, when there is one. `facts` receives what the image carries.
struct ImageFacts {
    std::string sha256;         // of the file
    std::uint16_t version = 0;  // the version bytes of its kind
};
ResultCode LoadImageForFlash(const std::filesystem::path& file, bool config, std::uint32_t& from,
                             std::vector<std::uint8_t>& bytes,
                             const std::optional<std::string>& sha256 = std::nullopt,
                             ImageFacts* facts = nullptr);

struct UpdateRequest {
    std::filesystem::path image;
    bool config = false;
    std::filesystem::path backup;       // also keep the backup here; empty for none
    std::optional<std::string> sha256;  // the image's digest, given on the command line
    bool allowOlder = false;            // an image older than the panel's is written too
    bool allowReinstall = false;        // ... and one of the same version
    bool yes = false;
    bool json = false;
    bool ignorePower = false;  // go on on a battery below the threshold
};
ResultCode RunUpdate(const UpdateRequest& request);
CLI::App* AddUpdateCommand(CLI::App& app, UpdateRequest& request);

struct RecoverRequest {
    bool yes = false;
    bool json = false;
    bool setAside = false;     // move aside what cannot be put back here, rather than recover
    bool ignorePower = false;  // go on on a battery below the threshold
};
ResultCode RunRecover(const RecoverRequest& request);
CLI::App* AddRecoverCommand(CLI::App& app, RecoverRequest& request);

struct RollbackRequest {
    bool yes = false;
    bool json = false;
    bool ignorePower = false;  // go on on a battery below the threshold
};
ResultCode RunRollback(const RollbackRequest& request);
CLI::App* AddRollbackCommand(CLI::App& app, RollbackRequest& request);

// A report a user can send: everything read-only that tells the notebook and its panel apart,
// with a record of the session's AUX transactions (report_command.cpp).
struct ReportRequest {
    std::filesystem::path file;
};
ResultCode RunReport(const ReportRequest& request);
CLI::App* AddReportCommand(CLI::App& app, ReportRequest& request);

struct VerifyRequest {
    std::filesystem::path file;
    std::string from;     // empty: where the copy records it came from
    bool vec = false;     // the file is an update image, placed where the updater writes it
    bool config = false;  // ... a configuration image
};
ResultCode RunVerify(const VerifyRequest& request);
CLI::App* AddVerifyCommand(CLI::App& app, VerifyRequest& request);

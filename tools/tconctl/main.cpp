// tconctl: shows what a panel's TCON holds and keeps a copy of its flash, for the people who
// service panels. It talks to the panel through the same AUX layer and engine as the updater.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "answer.h"
#include "commands.h"
#include "control_library.h"
#include "engine/tcon_protocol.h"
#include "exit_codes.h"
#include "file_names.h"
#include "numbers.h"
#include "panel_info.h"
#include "platform/process_start.h"
#include "session.h"

namespace {

using protocol::kFlashAddressLimit;
constexpr std::uint32_t kSectorBytes = protocol::flash::kSectorSize;

// Tells the person about a bad argument itself, so callers only have to return RC_INVALID. For
// example, "300" for VALUE with a max of 0xFF gives "VALUE '300' is not a number from 0 to 0xFF".
// A very long argument is cut to fit the message.
std::optional<std::uint32_t> Number(const std::string& text, std::uint32_t max, const char* what) {
    auto value = ParseNumber(text, max);
    if (!value) {
        char message[160];
        std::snprintf(message, sizeof message, "%s '%s' is not a number from 0 to 0x%X", what,
                      text.c_str(), max);
        Refuse(message, RC_INVALID);
    }
    return value;
}

ResultCode Dump(const std::string& file, const std::string& fromText, const std::string& lengthText,
                bool force) {
    const auto from = Number(fromText, kFlashAddressLimit - kSectorBytes, "--from");
    if (!from)
        return RC_INVALID;
    const auto length = Number(lengthText, kFlashAddressLimit, "--length");
    if (!length)
        return RC_INVALID;
    if (*length == 0) {
        return Refuse("--length 0 reads nothing: give at least one 4 KiB sector (0x1000)",
                      RC_INVALID);
    }
    if (*from % kSectorBytes != 0 || *length % kSectorBytes != 0) {
        return Refuse("--from and --length must be whole 4 KiB sectors (multiples of 0x1000)",
                      RC_INVALID);
    }
    // Past the flash the chip's addresses wrap, and a dump "from 0x10000" would copy sector 0.
    if (*from + *length > protocol::flash::kKnownFlashEnd) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "the range 0x%06X-0x%06X passes the end of the flash at 0x%06X; nothing was "
                      "read",
                      *from, *from + *length - 1, protocol::flash::kKnownFlashEnd - 1);
        return Refuse(message, RC_INVALID);
    }
    return RunDump({file, *from, *length, force});
}

// The help names each value as the reference page's synopsis does (FILE, ADDRESS, BYTES), not by
// its type: a positional by its own name alone, an option's value by what it is. Each command's
// help ends, as the program's does, with where its exit codes are explained.
void NameValuesAsThePageDoes(CLI::App& app) {
    static const std::pair<const char*, const char*> kValueNames[] = {
        {"--from", "ADDRESS"}, {"--length", "BYTES"}, {"--backup", "FILE"}, {"--sha256", "HEX"}};
    for (CLI::App* command : app.get_subcommands({})) {
        for (CLI::Option* option : command->get_options()) {
            if (option->get_positional()) {
                option->type_name("");
                continue;
            }
            for (const auto& [name, value] : kValueNames) {
                if (option->check_lname(name + 2)) {
                    option->type_name(value);
                }
            }
        }
        command->footer(kExitCodesWhere);
    }
}

// The object a --json command answers with, its own keys as they stay when it ends before it
// fills them in (docs/tconctl.md lists them).
void ExpectAnswer(const std::string& command) {
    if (command == "update") {
        answer::Expect(answer::Kind::kReportsOnThePanel, "not started",
                       {{"sectors", ""}, {"journal", ""}});
    } else if (command == "recover") {
        answer::Expect(answer::Kind::kReportsOnThePanel, "failed",
                       {{"sectors", ""}, {"journal", ""}});
    } else if (command == "rollback") {
        answer::Expect(answer::Kind::kReportsOnThePanel, "failed",
                       {{"sectors", ""}, {"journal", ""}, {"previous", ""}});
    } else if (command == "info") {
        answer::Expect(answer::Kind::kIsTheOutput, "failed", PanelInfoUnread());
    }
}

// A command line that does not parse still gets its object when it asked for one: the command
// is the first word that is not an option.
void ExpectAnswerOfUnparsed(int argc, char** argv) {
    std::string command;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        json = json || word == "--json";
        if (command.empty() && !word.starts_with("-")) {
            command = word;
        }
    }
    if (json) {
        ExpectAnswer(command);
    }
}

int Run(int argc, char** argv) {
    CLI::App app{
        "tconctl: show, back up, restore and compare what a notebook panel's timing controller "
        "holds"};
    app.require_subcommand(1);
    // The project's one version, which the packages carry too.
    app.set_version_flag("--version", PANEL_TOOLS_VERSION);
    app.footer([] { return DescribeControlLibrary(); });

    auto* info = app.add_subcommand(
        "info", "Show DPCD revision, rework mode, versions, build date and flash status registers");
    bool json = false;
    info->add_flag("--json", json, "print them as one JSON object");

    std::string reg;
    std::string value;
    auto* readReg = app.add_subcommand("read-reg", "Read one TCON register");
    readReg->add_option("REGISTER", reg, "register number (0x0000 to 0xFFFF)")->required();
    auto* writeReg = app.add_subcommand("write-reg", "Write one TCON register");
    writeReg->add_option("REGISTER", reg, "register number (0x0000 to 0xFFFF)")->required();
    writeReg->add_option("VALUE", value, "value (0x00 to 0xFF)")->required();

    auto* devices = app.add_subcommand(
        "devices", "List every DP AUX device the control library sees, and which one it uses");

    std::string file;
    std::string from = "0x0000";
    std::string length = "0xC000";
    bool force = false;
    auto* dump = app.add_subcommand(
        "dump", "Copy the flash into a binary file (enters rework mode first when needed)");
    dump->add_option("FILE", file, "output file")->required()->check(AFileName());
    dump->add_option("--from", from, "first flash address, sector-aligned")->capture_default_str();
    dump->add_option("--length", length, "number of bytes, whole sectors")->capture_default_str();
    dump->add_flag("--force", force, "overwrite FILE when it exists");
    RestoreRequest restoreRequest;
    auto* restore = AddRestoreCommand(app, restoreRequest);
    VerifyRequest verifyRequest;
    auto* verify = AddVerifyCommand(app, verifyRequest);
    UpdateRequest updateRequest;
    auto* update = AddUpdateCommand(app, updateRequest);
    RecoverRequest recoverRequest;
    auto* recover = AddRecoverCommand(app, recoverRequest);
    RollbackRequest rollbackRequest;
    auto* rollback = AddRollbackCommand(app, rollbackRequest);
    ReportRequest reportRequest;
    auto* report = AddReportCommand(app, reportRequest);

    NameValuesAsThePageDoes(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        ExpectAnswerOfUnparsed(argc, argv);
        // A mistyped command is no missing one: name it, and the commands there are.
        std::string commands;
        bool known = false;
        for (const CLI::App* command : app.get_subcommands({})) {
            commands += (commands.empty() ? "" : ", ") + command->get_name();
            known = known || (argc > 1 && command->get_name() == argv[1]);
        }
        if (argc > 1 && argv[1][0] != '-' && !known) {
            return Refuse(std::string("there is no command '") + argv[1] +
                              "' (the commands: " + commands + "; see tconctl --help)",
                          RC_INVALID);
        }
        return Refuse(std::string(e.what()) + " (see tconctl --help)", RC_INVALID);
    }

    if ((info->parsed() && json) || (update->parsed() && updateRequest.json) ||
        (recover->parsed() && recoverRequest.json) ||
        (rollback->parsed() && rollbackRequest.json)) {
        ExpectAnswer(app.get_subcommands().front()->get_name());
    }
    if (devices->parsed()) {
        return RunDevices();
    }
    // A report is worth most where the panel cannot be reached: it says why.
    if (report->parsed()) {
        return RunReport(reportRequest);
    }
    // A machine where no panel can be reached says why, rather than a failed opening of the AUX
    // layer that would read as a panel that does not answer.
    if (const auto unreachable = PanelUnreachable()) {
        return Refuse(*unreachable, RC_AUX);
    }
    if (info->parsed()) {
        return RunInfo(json ? InfoFormat::kJson : InfoFormat::kText);
    }
    if (readReg->parsed()) {
        const auto r = Number(reg, 0xFFFF, "REGISTER");
        return r ? RunReadReg(static_cast<std::uint16_t>(*r)) : RC_INVALID;
    }
    if (writeReg->parsed()) {
        const auto r = Number(reg, 0xFFFF, "REGISTER");
        if (!r)
            return RC_INVALID;
        const auto v = Number(value, 0xFF, "VALUE");
        if (!v)
            return RC_INVALID;
        return RunWriteReg(static_cast<std::uint16_t>(*r), static_cast<std::uint8_t>(*v));
    }
    if (restore->parsed()) {
        return RunRestore(restoreRequest);
    }
    if (verify->parsed()) {
        return RunVerify(verifyRequest);
    }
    if (update->parsed()) {
        return RunUpdate(updateRequest);
    }
    if (recover->parsed()) {
        return RunRecover(recoverRequest);
    }
    if (rollback->parsed()) {
        return RunRollback(rollbackRequest);
    }
    return Dump(file, from, length, force);
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::PrepareProcess()) {
        return RC_FILE;
    }
    int code = Run(argc, argv);
    TellWhatTheRunLeft();
    code = answer::Print(code);
    // The reference explains each code the tool ends with; one it does not know would leave the
    // person at the panel with a number and no meaning.
    if (!IsTconctlExitCode(code)) {
        std::fprintf(stderr, "tconctl: ended with %d, which its reference does not explain\n",
                     code);
    }
    return code;
}

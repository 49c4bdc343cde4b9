// `tconctl report FILE`: one file that a person with a notebook we have never seen can send us,
// and that scripts/record-case.sh turns into a test case. Only steps that read run: what info
// reads, the panel's identification and EDID, and the whole known flash, each through a session
// whose AUX record goes into the file with its writes told in words.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "answer.h"
#include "commands.h"
#include "control_library.h"
#include "engine/tcon_failure.h"
#include "gpuaux/aux_layer.h"
#include "gpuaux/aux_record.h"
#include "journal/panel_journal.h"
#include "layer_report.h"
#include "panel_info.h"
#include "platform/environment.h"
#include "platform/running_program.h"
#include "platform/whole_file.h"
#include "private_names.h"
#include "progress.h"
#include "record_writes.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

// Where the people who make these tools read what is sent to them.
constexpr const char* kSendTo = PANEL_TOOLS_CONTACT;
// The first line of a report, which scripts/record-case.sh looks for.
constexpr const char* kReportFirstLine = "# tconctl report 1";
// Compose puts this heading last and appends the record's text right after it, so what follows it,
// down to the end of the report, is the record or the sentence that says why there is none.
constexpr const char* kRecordHeading = "## AUX record";

// Two upper-case digits a byte with single spaces between them: 0x0A, 0xFF gives "0A FF". A count
// of zero gives an empty string.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    // Exactly a space, two digits and the terminator.
    char hex[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// The DPCD's identification of the sink: who made it and which device and revision it is.
struct DpcdBlock {
    std::uint32_t address;
    // At most 16, because ReadPanel hands Transfer a buffer of 16 bytes for each block.
    std::uint8_t length;
    const char* what;
};
// ReadPanel picks out the block at 0x00400 by its address and passes it to SinkName, which reads
// up to byte 8; that entry must keep its address and a length of at least 9.
constexpr DpcdBlock kDpcdBlocks[] = {
    {0x00000, 16, "receiver capabilities (DPCD revision, link rate and lanes, ...)"},
    {0x00400, 12, "sink identification (IEEE OUI, device name, hardware and firmware revision)"},
    {0x00700, 1, "eDP revision"},
};

// Bytes 0 to 2 are the OUI and bytes 3 to 8 the device name, so the caller must supply nine bytes.
std::string SinkName(const std::uint8_t* sink) {
    std::string name;
    // The name ends at the first zero byte or after six characters, since a full-length name has
    // no terminator. Bytes outside printable ASCII become '?', which keeps the report's line in
    // one piece.
    for (int i = 3; i < 9 && sink[i] != 0; ++i) {
        name += sink[i] >= 0x20 && sink[i] < 0x7F ? static_cast<char>(sink[i]) : '?';
    }
    char text[96];
    std::snprintf(text, sizeof text, "OUI %02X-%02X-%02X, device \"%s\"", sink[0], sink[1], sink[2],
                  name.c_str());
    return text;
}

// A missing EDID and an empty one get the same sentence. Otherwise a decoded summary comes first,
// if there are enough bytes for it, and then every byte in hex, so that nothing depends on the
// decoding.
std::string EdidText(const std::optional<std::vector<std::uint8_t>>& edid) {
    if (!edid || edid->empty()) {
        return "None: the graphics runtime offers no way to read it.\n";
    }
    const std::vector<std::uint8_t>& bytes = *edid;
    std::string text;
    char line[160];
    // The summary reads up to byte 17. A shorter EDID skips it and still gets its hex rows.
    if (bytes.size() >= 18) {
        // The maker's three letters, five bits each, in bytes 8 and 9.
        const int packed = (bytes[8] << 8) | bytes[9];
        // A letter's value counts from 1 for 'A', hence the '@' just before it. Bytes 0x04 0x43
        // pack to 0x0443, whose groups 1, 2 and 3 give "ABC".
        const char maker[4] = {static_cast<char>('@' + ((packed >> 10) & 0x1F)),
                               static_cast<char>('@' + ((packed >> 5) & 0x1F)),
                               static_cast<char>('@' + (packed & 0x1F)), 0};
        // Product and serial number are stored low byte first: 0x34 0x12 is product 0x1234. Byte
        // 15 is widened to unsigned before its shift, because a value of 0x80 or more would not
        // fit a signed int. The year counts from 1990, so 30 means 2020.
        std::snprintf(line, sizeof line,
                      "%zu bytes: maker %s, product 0x%04X, serial number %u, week %d of %d\n",
                      bytes.size(), maker, bytes[10] | (bytes[11] << 8),
                      static_cast<unsigned>(bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) |
                                            (static_cast<std::uint32_t>(bytes[15]) << 24)),
                      bytes[16], 1990 + bytes[17]);
        text += line;
    }
    // Sixteen bytes a row, each led by its offset; the last row takes what remains. 18 bytes give
    // a full row at 0000 and two bytes at 0010.
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        std::snprintf(line, sizeof line, "%04zX: ", at);
        text +=
            line + HexBytes(bytes.data() + at, std::min<std::size_t>(16, bytes.size() - at)) + "\n";
    }
    return text;
}

// What the session read, section by section, and what failed on the way.
struct PanelRead {
    // The texts set here stand in the report when ReadPanel returns before it reaches their
    // section; each is replaced as a whole once its step has been done.
    std::string stateFolder = "Not looked at: the panel was not reached.\n";
    // Grows by one line per block, readable or not. While it is empty, Compose writes "Not read."
    // in its place.
    std::string dpcd;
    std::string edid = "Not read: the panel was not reached.\n";
    std::string flash = "Not read.\n";
    // Filled whether or not the session opens; when it is empty, Compose leaves the whole section
    // out.
    std::string outputs;
    std::vector<std::string> failures;
    // Set once GatherPanelInfo has succeeded. Until then info is not to be shown: Compose and
    // RunReport both check this flag before they use it or the journals and previous states inside
    // it.
    bool infoRead = false;
    PanelInfo info;
};

// Every file the journals' folder holds, by name and size: the journals that wait, and what else a
// pass or a person left there. Their contents stay out: a journal holds flash the record has.
std::string StateFolderText() {
    std::string error;
    const auto folder = PanelJournal().Folder(error);
    if (!folder) {
        // No folder and no error means there is none to look in; an error means the place could
        // not be found out.
        return error.empty() ? "None: the panel's state lives in this process alone.\n"
                             : "Not known: " + error + "\n";
    }
    std::string text = "Folder: " + folder->string() + "\n";
    std::error_code ec;
    std::vector<std::string> lines;
    // With ec given, a folder that cannot be opened yields an empty range instead of an exception,
    // and the check after the loop tells it apart from an empty folder.
    for (const auto& entry : fs::directory_iterator(*folder, ec)) {
        // The status of the entry itself, not of what it points to, so a link is listed as a link
        // even if its target is a regular file.
        const auto status = entry.symlink_status(ec);
        std::string line = "  " + entry.path().filename().string();
        if (fs::is_regular_file(status)) {
            line += " (" + std::to_string(entry.file_size(ec)) + " bytes)";
        } else {
            line += fs::is_symlink(status) ? " (a link)" : " (not a file)";
        }
        lines.push_back(line + "\n");
    }
    if (ec && lines.empty()) {
        return text + "  (not readable: " + ec.message() + ")\n";
    }
    // Directory order is unspecified; sorting gives the same folder the same text each time.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) {
        text += line;
    }
    return lines.empty() ? text + "  (empty)\n" : text;
}

// The line Session::Fail prints, for the report as well as the screen.
ResultCode Failed(Session& session, PanelRead& read, const std::string& what, ResultCode code) {
    std::string line = what + " failed: " + Describe(session.tcon.LastFailure());
    if (const std::string runtime = RuntimeFailureText(gpuaux::Report()); !runtime.empty()) {
        line += "; " + runtime;
    }
    read.failures.push_back(line);
    return session.Fail(what, code);
}

// Enters rework mode, reads both status registers, then every sector up to the known end, and
// stops at the first failure. The flash text is set only after the last sector, so a read cut
// short leaves "Not read." in the report with the reason among the failures.
ResultCode ReadFlash(Session& session, PanelRead& read) {
    if (const ResultCode r = session.EnsureReworkMode(); r != RC_OK) {
        read.failures.push_back("entering rework mode failed: " +
                                Describe(session.tcon.LastFailure()));
        return r;
    }
    std::uint8_t status[2] = {};
    if (const ResultCode r = session.tcon.ReadStatusReg1(status[0]); r != RC_OK) {
        return Failed(session, read, "reading status register 1", r);
    }
    if (const ResultCode r = session.tcon.ReadStatusReg2(status[1]); r != RC_OK) {
        return Failed(session, read, "reading status register 2", r);
    }
    const auto sectorSize = static_cast<std::uint32_t>(session.tcon.sectorSize);
    constexpr std::uint32_t kEnd = protocol::flash::kKnownFlashEnd;
    // One buffer serves all sectors and its contents are dropped: the read is made for the sake of
    // the AUX traffic, which the record keeps.
    std::vector<std::uint8_t> sector(sectorSize);
    Progress progress("Reading", kEnd / sectorSize);
    for (std::uint32_t address = 0; address < kEnd; address += sectorSize) {
        progress.Sector(address / sectorSize, address);
        if (const ResultCode r = session.tcon.ReadSector(address, sector.data()); r != RC_OK) {
            // The progress display is cleared before Failed prints its line on the same screen.
            progress.Clear();
            char what[48];
            std::snprintf(what, sizeof what, "reading the sector at 0x%06X", address);
            return Failed(session, read, what, r);
        }
    }
    progress.Clear();
    char text[200];
    // The end is exclusive in the loop, so the last address read, kEnd - 1, is the one told.
    std::snprintf(text, sizeof text,
                  "Status register 1: 0x%02X\nStatus register 2: 0x%02X\n"
                  "Read from 0x000000 to 0x%06X; its bytes are the answers of the record's reads "
                  "at 0x%05X.\n",
                  status[0], status[1], kEnd - 1, protocol::kDataWindow);
    read.flash = text;
    return RC_OK;
}

// Failing to open the session or to gather the info ends the read, while a DPCD block that fails
// does not: later blocks, the EDID and the flash are still tried. What was gathered stays in read
// either way, for Compose to use.
ResultCode ReadPanel(PanelRead& read) {
    Session session;
    if (const ResultCode r = session.Open(); r != RC_OK) {
        std::string line =
            "opening the GPU AUX layer failed: " + Describe(session.tcon.LastFailure());
        if (const std::string runtime = RuntimeFailureText(gpuaux::Report()); !runtime.empty()) {
            line += "; " + runtime;
        }
        read.failures.push_back(line);
        // Taken on failure too, since the outputs the layer saw can help explain why it did not
        // open.
        read.outputs = OutputsTable(gpuaux::Report());
        return r;
    }
    read.outputs = OutputsTable(gpuaux::Report());
    if (const ResultCode r = GatherPanelInfo(session, read.info); r != RC_OK) {
        read.failures.push_back("reading what info shows failed: " +
                                Describe(session.tcon.LastFailure()));
        return r;
    }
    read.infoRead = true;
    read.info.journals = WaitingJournals();
    read.info.previousStates = PreviousStates();
    read.stateFolder = StateFolderText();
    ResultCode outcome = RC_OK;
    for (const DpcdBlock& block : kDpcdBlocks) {
        std::uint8_t bytes[16] = {};
        char address[16];
        std::snprintf(address, sizeof address, "%05X: ", block.address);
        if (const ResultCode r = session.tcon.Transfer(0, block.address, block.length, bytes);
            r != RC_OK) {
            read.dpcd += std::string(address) + "unreadable (" + block.what + ")\n";
            // The code is remembered and the loop goes on; if several blocks fail, the last one's
            // code is kept, though each failure has its own line.
            outcome = Failed(session, read, std::string("reading DPCD ") + address, r);
            continue;
        }
        read.dpcd += address + HexBytes(bytes, block.length) + "  " + block.what;
        if (block.address == 0x00400) {
            read.dpcd += ": " + SinkName(bytes);
        }
        read.dpcd += "\n";
    }
    read.edid = EdidText(gpuaux::PanelEdid());
    // A flash failure's code takes the place of one left by a DPCD block.
    if (const ResultCode r = ReadFlash(session, read); r != RC_OK) {
        return r;
    }
    return outcome;
}

// The object info --json prints for a panel it read.
std::string InfoAnswer(const PanelInfo& info) {
    nlohmann::json object = PanelInfoKeys(info);
    object[answer::kOutcome] = "read";
    object[answer::kDetail] = "";
    object[answer::kExitCode] = 0;
    // Compact, on one line. Bytes that are not valid UTF-8 are replaced; by default dump would
    // throw on them and the report would be lost.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string SystemText() {
    std::string text = platform::SystemDescription() + "\n";
    for (const std::string& driver : platform::GraphicsDrivers()) {
        text += "Graphics driver: " + driver + "\n";
    }
    for (const RuntimeFile& file : RuntimeFiles()) {
        // A runtime file that was not found is still named, with the folders searched, and has no
        // version to ask for.
        if (file.path.empty()) {
            text += file.label + ": no " + file.fileName + " where the AUX layer loads it (" +
                    RuntimeFolders() + ")\n";
            continue;
        }
        text += file.label + ": " + file.path.string() + " (" + file.kind + ")";
        if (const auto version = platform::FileVersion(file.path)) {
            text += ", version " + *version;
        }
        text += "\n";
    }
    const gpuaux::LayerReport& report = gpuaux::Report();
    if (report.runtime != nullptr) {
        text += "Graphics runtime: " + RuntimeText(report) + ", panel at " +
                PanelOutputText(report) + "\n";
    }
    return text;
}

// Binary mode keeps the line ends as they were written. A file that cannot be opened gives an
// empty string, which Compose treats as no record.
std::string ReadRecord(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The record's arguments as a playback takes them: the report's name without its folder, which
// may name the person, and which a test case keeps in its own folder.
std::string WithPlainArguments(const std::string& record, const fs::path& report) {
    const std::string line = "# arguments: ";
    // Searching with the newline in front matches only at the start of a line. A record without
    // such a line is returned unchanged.
    const auto at = record.find("\n" + line);
    if (at == std::string::npos) {
        return record;
    }
    // The search starts past the newline that was matched, or it would find that one again. For a
    // report at /some/folder/r.txt the new line reads # arguments: ["report","r.txt"], and the
    // rest follows from its own newline on.
    const auto end = record.find('\n', at + 1);
    const nlohmann::json arguments = {"report", report.filename().string()};
    return record.substr(0, at + 1) + line + arguments.dump() +
           (end == std::string::npos ? std::string() : record.substr(end));
}

// Sections come in a fixed order, and all but the outputs appear even when there is nothing to
// show, with words that tell "none" from "not looked for".
std::string Compose(const PanelRead& read, const DevicesListing& devices, const std::string& record,
                    const std::string& recordProblem) {
    std::string text = std::string(kReportFirstLine) + "\n";
    text += "Made by tconctl " PANEL_TOOLS_VERSION
            " with read-only steps: info, the panel's identification and EDID, and a read of its "
            "whole flash.\n\n";
    text += "## Tools\n" PANEL_TOOLS_VERSION "\n\n";
    text += "## System\n" + SystemText() + "\n";
    text += "## tconctl devices\n" + devices.text;
    if (!devices.problem.empty()) {
        text += "tconctl: " + devices.problem + "\n";
    }
    text += "(exit code " + std::to_string(devices.code) + ")\n\n";
    text += "## tconctl info --json\n";
    text += read.infoRead ? InfoAnswer(read.info) + "\n\n" : "Not read.\n\n";
    text += "## Journals waiting\n";
    if (!read.infoRead) {
        text += "Not looked for: the panel was not reached.\n\n";
    } else {
        const std::string journals = WaitingJournalLines(read.info.journals);
        text += (journals.empty() ? "None.\n" : journals) + "\n";
    }
    text += "## Previous states kept\n";
    if (!read.infoRead) {
        text += "Not looked for: the panel was not reached.\n\n";
    } else {
        const std::string states = PreviousStateLines(read.info.previousStates);
        text += (states.empty() ? "None.\n" : states) + "\n";
    }
    text += "## The journals' folder\n" + read.stateFolder + "\n";
    text += "## DPCD identification\n" + (read.dpcd.empty() ? "Not read.\n" : read.dpcd) + "\n";
    text += "## EDID\n" + read.edid + "\n";
    text += "## Flash\n" + read.flash + "\n";
    if (!read.outputs.empty()) {
        text += "## Outputs the AUX layer saw\n" + read.outputs + "\n";
    }
    text += "## What failed\n";
    if (read.failures.empty()) {
        text += "Nothing.\n\n";
    }
    for (const std::string& failure : read.failures) {
        text += failure + "\n";
    }
    if (!read.failures.empty()) {
        text += "\n";
    }
    text += "## Writes in the record\n";
    // Derived from the record itself, so it tells the writes that were recorded, not those the
    // steps were expected to make.
    text += record.empty() ? "No record.\n\n" : DescribeWrites(WritesOfRecord(record)) + "\n";
    text += std::string(kRecordHeading) + "\n";
    text += record.empty() ? "None: " + recordProblem + "\n" : record;
    return text;
}

}  // namespace

// Once the names are accepted, a panel that cannot be reached or read does not stop the report: it
// is composed from whatever was gathered, and the panel's failure code is returned after the file
// is written. Only a refused name or a failed write ends without a report.
ResultCode RunReport(const ReportRequest& request) {
    // Both names are checked before the panel is opened: a refusal costs no rework-mode wait.
    const fs::path& file = request.file;
    // Appended to the full name, so r.txt gets r.txt.record.txt in the same folder, and the folder
    // check below covers both.
    const fs::path recordFile = file.string() + ".record.txt";
    std::error_code ec;
    for (const fs::path& taken : {file, recordFile}) {
        // The link itself is looked at, so a link whose target is gone also counts as taken.
        if (fs::exists(fs::symlink_status(taken, ec))) {
            return Refuse(taken.string() + " exists; name a report that does not exist yet",
                          RC_FILE);
        }
    }
    // A bare file name has an empty parent path, which means the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
        return Refuse(folder.string() + " is not a folder: the report cannot be written there",
                      RC_FILE);
    }
    if (const auto asked = platform::GetEnv(gpuaux::kRecordVariable); asked && !asked->empty()) {
        Refuse(std::string("the report keeps a record of its own; ") + gpuaux::kRecordVariable +
                   " is not used for this command",
               RC_OK);
    }
    // This variable is how the record's path reaches the AUX layer, so it has to be set before
    // ReadPanel opens its session.
    platform::SetEnv(gpuaux::kRecordVariable, fs::absolute(recordFile, ec).string());

    std::printf("Reading the panel for a report: nothing is written to its flash.\n");
    std::fflush(stdout);
    const DevicesListing devices = ListDevices();
    PanelRead read;
    ResultCode outcome = RC_OK;
    if (const auto unreachable = PanelUnreachable()) {
        read.failures.push_back(*unreachable);
        outcome = Refuse(*unreachable, RC_AUX);
    } else {
        outcome = ReadPanel(read);
    }
    // The record is closed before it is read, and removed once it is in the report.
    gpuaux::EndRecording();
    std::string record;
    std::string recordProblem = gpuaux::RecordProblem();
    if (fs::exists(fs::symlink_status(recordFile, ec))) {
        record = WithPlainArguments(ReadRecord(recordFile), file);
        std::string error;
        // A record file that cannot be removed is only told, with RC_OK; its text is already in
        // memory and the report goes on.
        if (!platform::RemoveFile(recordFile, error)) {
            Refuse(error, RC_OK);
        }
    } else if (recordProblem.empty()) {
        recordProblem = "the panel was not opened, so no transaction was made";
    }

    // Names are hidden in the finished text as a whole, so paths, device lines, failures and the
    // record all pass through it before anything is written.
    const std::string text = PrivateNames().Hide(Compose(read, devices, record, recordProblem));
    // The check at the start is long past by now. With kKeep a file that has appeared under this
    // name since then is left as it is, and the command refuses.
    const auto written = platform::WriteWholeFile(
        file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
        platform::ExistingFile::kKeep);
    if (!written.written) {
        return Refuse(
            written.existed ? file.string() + " exists; nothing was written to it" : written.error,
            RC_FILE);
    }
    if (read.infoRead) {
        std::printf("Panel: firmware 0x%04X, configuration 0x%04X, DPCD revision 0x%02X\n",
                    read.info.FirmwareVersion(), read.info.ConfigVersion(), read.info.dpcdRevision);
    }
    if (outcome != RC_OK) {
        std::printf(
            "Not every step worked (the report's \"What failed\" says which); send the "
            "report all the same.\n");
    }
    std::printf("The report is %s\n", fs::absolute(file, ec).string().c_str());
    std::printf(
        "Send that one file, as it is or zipped, to %s, with the notebook's maker and model. It "
        "holds the whole contents of the panel's flash (its firmware), and no user or host "
        "name.\n",
        kSendTo);
    KeepCodeWhateverTheAnswer();
    return outcome;
}

// The option stores straight into request when the command line is parsed, so request must outlive
// app's parsing.
CLI::App* AddReportCommand(CLI::App& app, ReportRequest& request) {
    auto* report = app.add_subcommand(
        "report",
        "Write one file to send to the tools' makers: versions, devices, info, the panel's "
        "identification, EDID and a record of reading its whole flash (writes nothing to it)");
    report->add_option("FILE", request.file, "the report to write; it must not exist")
        ->required()
        ->type_name("FILE");
    return report;
}

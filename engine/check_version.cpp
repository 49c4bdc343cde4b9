// The version check task: reads one version value, chosen by the whole command word, from the
// panel or from the loaded image, and writes it into a version file named after what was read.
#include "engine/item_access.h"
#include "engine/updater_host.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace {

// The five words are compared whole, never bit by bit, so a word with one more flag set matches
// none of them. An image read needs CMD_VEC beside CMD_FILE: CMD_VERSION with CMD_FILE alone
// selects nothing.
constexpr std::uint16_t kBuildAndVersion = CMD_VERSION;
constexpr std::uint16_t kPanelConfig = CMD_VERSION | CMD_CFG;
constexpr std::uint16_t kPanelFirmware = CMD_VERSION | CMD_FW;
constexpr std::uint16_t kCodeImage = CMD_VERSION | CMD_FILE | CMD_VEC;
constexpr std::uint16_t kConfigImage = CMD_VERSION | CMD_FILE | CMD_VEC | CMD_CFG;

// The step numbers that the error report gives for each read, as update packages have always
// received them. An item read takes kItemStepCount numbers from its first one: select, command,
// answer.
namespace step {

// "/version /cfg": both register reads report 0.
constexpr std::uint32_t kConfigMinor = 0;
// A failure of either register gives the same number, so it is the log line written before each
// read that tells minor from major.
constexpr std::uint32_t kConfigMajor = 0;

// "/version /fw".
constexpr std::uint32_t kFirmwareHigh = 0;
// Steps 0 to 2 belong to the high byte, so the low byte's select, command and answer are 3 to 5.
constexpr std::uint32_t kFirmwareLow = kFirmwareHigh + kItemStepCount;

// "/version": the four build items one after the other from 0 ...
constexpr std::uint32_t kBuildItems = 0;
// ... then the versions, numbered from 0 again.
constexpr std::uint32_t kFullConfigMinor = 0;
constexpr std::uint32_t kFullConfigMajor = kFullConfigMinor + 1;
constexpr std::uint32_t kFullFirmwareHigh = kFullConfigMajor + 1;
// The major register has step 1, so the high byte's item takes 2 to 4 and the low byte's 5 to 7.
constexpr std::uint32_t kFullFirmwareLow = kFullFirmwareHigh + kItemStepCount;

}  // namespace step

// Joins each read to its error report, so that the functions below only pass a failure on and it
// is reported once. It keeps references to the host and its chip, so the host must outlive it.
class VersionReader {
  public:
    VersionReader(IUpdaterHost& host) : host_(host), tcon_(host.Tcon()) {}

    ResultCode Register(std::uint16_t reg, std::uint8_t& value, std::uint32_t step) {
        const ResultCode r = tcon_.ReadReg(reg, value);
        if (r != RC_OK) {
            host_.ReportError(r, step);
        }
        return r;
    }

    // The number reported is `firstStep` plus the value of the step that failed. The ItemStep
    // values must therefore stay below kItemStepCount, or one item's failure would be reported
    // under the next item's numbers.
    ResultCode Item(const protocol::ItemWindow& window, std::uint8_t number, std::uint8_t& value,
                    std::uint32_t firstStep) {
        // Preset so that the report below has a defined step even when the read fails without
        // naming one.
        ItemStep failed = ItemStep::kSelect;
        const ResultCode r = ReadItem(tcon_, window, number, value, &failed);
        if (r != RC_OK) {
            host_.ReportError(r, firstStep + static_cast<std::uint32_t>(failed));
        }
        return r;
    }

  private:
    IUpdaterHost& host_;
    CTconAccess& tcon_;
};

// Filled in only by a read that succeeds. `file` has no initial value, so each path that returns
// RC_OK to the common end of CheckVersion must set it.
struct VersionText {
    std::wstring value;       // what goes into the file
    std::wstring resultLine;  // the log's PASS line
    const char* file;
};

// The minor byte is read first but printed last: major 0x01 and minor 0x03 give "0x0103". The
// first failure leaves at once, with `out` untouched.
ResultCode ReadPanelConfig(IUpdaterHost& host, VersionReader& reader, VersionText& out) {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    host.WriteLog(L" Read Ver_Info(Cfg, ver_minor).\n");
    if (const ResultCode r =
            reader.Register(protocol::kConfigVersionMinorReg, minor, step::kConfigMinor);
        r != RC_OK) {
        return r;
    }
    host.WriteLog(L" Read Ver_Info(Cfg, ver_major).\n");
    if (const ResultCode r =
            reader.Register(protocol::kConfigVersionMajorReg, major, step::kConfigMajor);
        r != RC_OK) {
        return r;
    }
    out.value = platform::FormatW(L"0x%02X%02X\n", major, minor);
    out.resultLine = platform::FormatW(L" PASS : 0x%02X%02X\n", major, minor);
    out.file = "cfg_version.int";
    return RC_OK;
}

// CheckVersion lets only variants 2 and 3 come here, so the window that is not variant 2's is
// variant 3's.
ResultCode ReadPanelFirmware(IUpdaterHost& host, VersionReader& reader, VersionText& out) {
    const std::int32_t variant = host.Tcon().variant;
    const protocol::ItemWindow window =
        variant == 2 ? PrimaryItemWindow(host.Tcon()) : protocol::kSecondaryItemWindow;
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    host.WriteLog(L" Read Ver_Info.\n");
    if (const ResultCode r =
            reader.Item(window, protocol::item::kFirmwareHigh, high, step::kFirmwareHigh);
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r =
            reader.Item(window, protocol::item::kFirmwareLow, low, step::kFirmwareLow);
        r != RC_OK) {
        return r;
    }
    // Variant 2 firmware keeps flags in the upper bits of the high byte.
    if (variant == 2) {
        high &= protocol::kFirmwareHighBits;
    }
    out.value = platform::FormatW(L"0x%02X%02X\n", high, low);
    out.resultLine = platform::FormatW(L" PASS : 0x%02X%02X\n", high, low);
    out.file = "fw_version.int";
    return RC_OK;
}

// Ten reads' worth of state is not kept: a failure at any item or register returns before `out` is
// set, so no partial version reaches the file.
ResultCode ReadBuildAndVersion(IUpdaterHost& host, VersionReader& reader, VersionText& out) {
    // The build items are answered on the second item window whatever the variant.
    const protocol::ItemWindow& window = protocol::kSecondaryItemWindow;
    std::uint8_t build[4] = {};
    host.WriteLog(L" Read Build_Info.\n");
    const std::uint8_t buildItems[4] = {protocol::item::kBuildYearHigh,
                                        protocol::item::kBuildYearLow, protocol::item::kBuildMonth,
                                        protocol::item::kBuildDay};
    // Each item starts kItemStepCount after the one before it: the month, at i = 2, reports steps
    // 6 to 8.
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (const ResultCode r = reader.Item(window, buildItems[i], build[i],
                                             step::kBuildItems + i * kItemStepCount);
            r != RC_OK) {
            return r;
        }
    }
    host.WriteLog(L" Read Ver_Info.\n");
    std::uint8_t minor = 0;
    std::uint8_t major = 0;
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (const ResultCode r =
            reader.Register(protocol::kConfigVersionMinorReg, minor, step::kFullConfigMinor);
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r =
            reader.Register(protocol::kConfigVersionMajorReg, major, step::kFullConfigMajor);
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r =
            reader.Item(window, protocol::item::kFirmwareHigh, high, step::kFullFirmwareHigh);
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r =
            reader.Item(window, protocol::item::kFirmwareLow, low, step::kFullFirmwareLow);
        r != RC_OK) {
        return r;
    }
    // The year comes as two bytes, high first: 0x07 and 0xE8 give 0x07E8, which is 2024.
    const unsigned year = (static_cast<unsigned>(build[0]) << 8) | build[1];
    // The date is printed in decimal in spite of its 0x, the versions in hexadecimal, firmware
    // before configuration. Build bytes 0x07, 0xE8, 3 and 9 with firmware 0x0134 and configuration
    // 0x0103 give "0x20240309,0x01340103".
    const wchar_t* format = L"0x%4d%02d%02d,0x%02X%02X%02X%02X\n";
    out.value = platform::FormatW(format, year, build[2], build[3], high, low, major, minor);
    // The value already ends in a line break, so the log line adds none.
    out.resultLine = L" PASS : " + out.value;
    out.file = "version.int";
    return RC_OK;
}

// Takes two neighbouring bytes from the loaded image and prints them in stored order, without
// using the chip. The image buffer must hold at least offset + 2 bytes.
void ReadImage(IUpdaterHost& host, std::uint32_t offset, const wchar_t* logLine, const char* file,
               VersionText& out) {
    host.WriteLog(logLine);
    const std::uint8_t first = host.ImageBuffer()[offset];
    const std::uint8_t second = host.ImageBuffer()[offset + 1];
    // Unlike the values read from the panel, this one has no line break at its end, so the file
    // holds just the six characters.
    out.value = platform::FormatW(L"0x%02X%02X", first, second);
    out.resultLine = platform::FormatW(L" PASS : 0x%02X%02X\n", first, second);
    out.file = file;
}

}  // namespace

// Chooses one source by the command word, then shares one ending: the PASS line to the log and the
// value to the file. RC_OK does not prove that a file was written, since a word or variant with
// nothing to read also returns it.
ResultCode CheckVersion(IUpdaterHost* host, ITaskWindow* window) {
    if (host == nullptr || window == nullptr) {
        return RC_NULL;
    }
    VersionReader reader(*host);
    VersionText text;
    ResultCode result = RC_OK;
    switch (host->CommandWord()) {
        case kPanelConfig:
            result = ReadPanelConfig(*host, reader, text);
            break;
        case kPanelFirmware:
            // Other variants end here before any read, log line or file.
            if (host->Tcon().variant != 2 && host->Tcon().variant != 3) {
                return RC_OK;
            }
            result = ReadPanelFirmware(*host, reader, text);
            break;
        case kBuildAndVersion:
            result = ReadBuildAndVersion(*host, reader, text);
            break;
        case kCodeImage:
            ReadImage(*host, protocol::flash::kCodeVersionOffset, L" Read Ver_Info(fw_file).\n",
                      "version_file.int", text);
            break;
        case kConfigImage:
            ReadImage(*host, protocol::flash::kConfigVersionOffset, L" Read Ver_Info(cfg_file).\n",
                      "cfg_version_file.int", text);
            break;
        default:
            return RC_OK;  // a word that selects nothing reads nothing
    }
    // VersionReader has already reported the failure with its step, so it is only returned here. A
    // version file from an earlier run is not touched.
    if (result != RC_OK) {
        return result;
    }
    // PASS speaks of the read alone: the file is written after it, and that can still end in
    // RC_FILE.
    host->WriteLog(text.resultLine);
    const auto narrow = platform::ToNarrow(text.value);
    if (!narrow || !platform::WriteTextFile(text.file, *narrow)) {
        return RC_FILE;
    }
    return RC_OK;
}

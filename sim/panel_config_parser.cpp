/*
 * Turns a JSON document into a PanelConfig and refuses what it cannot take with a PanelFileError
 * that names the key. ParsePanelConfig first turns away unknown keys, then runs the readers of
 * kKeyReaders in table order over one config, and last checks a rule that spans two keys. An
 * absent key leaves the default from the struct in place, so readers overwrite only what the file
 * states. Table order matters where one reader depends on another: stuck-bit addresses are checked
 * against the flash size read before them.
 */
#include "sim/panel_config_parser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "sim/dpcd_map.h"
#include "sim/panel_file_error.h"

namespace tcon_sim {
namespace {

// In microseconds, so one second for each AUX call.
constexpr std::uint32_t kMaxAuxLatencyUs = 1000000;

using Json = nlohmann::ordered_json;

// Flash addresses in a mailbox frame have 24 bits.
constexpr std::uint64_t kMaxFlashSize = 16u * 1024 * 1024;
constexpr std::uint32_t kSectorSize = 4096;
// Enough for any machine the tools will meet; the bound keeps a typo from allocating gigabytes.
constexpr std::uint64_t kMaxPerList = 16;

// Being noreturn lets functions such as ToOutputKind end in a call to this without a return value.
// The key is only text for the message, so callers may pass a path such as "amd.adapters".
[[noreturn]] void Fail(std::string_view key, std::string_view problem) {
    throw PanelFileError("key \"" + std::string(key) + "\": " + std::string(problem));
}

// The JSON parser stores whole numbers without a sign as unsigned, so -1, 1.0 and "1" are all
// refused here. A value built in code from a signed int is refused as well, even a positive one.
// The limit is checked in 64 bits, before any caller narrows the result.
std::uint64_t ToUnsigned(const Json& value, std::string_view key, std::uint64_t max) {
    if (!value.is_number_unsigned()) {
        Fail(key, "must be a non-negative integer");
    }
    const auto number = value.get<std::uint64_t>();
    if (number > max) {
        Fail(key, "must be at most " + std::to_string(max));
    }
    return number;
}

// Null means the key is absent. A key given as JSON null is present, and the readers refuse it as
// a wrong type instead of taking the default. The pointer refers into the object and lasts only as
// long as that does.
const Json* Find(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// By default the limit is the largest value the target's type holds, so the cast cannot lose bits:
// 256 for an 8-bit field is refused instead of becoming 0. A caller that passes its own limit must
// keep it within T.
template <typename T>
void ReadUnsigned(const Json& object, std::string_view key, T& target,
                  std::uint64_t max = std::numeric_limits<T>::max()) {
    if (const Json* value = Find(object, key)) {
        target = static_cast<T>(ToUnsigned(*value, key, max));
    }
}

void ReadString(const Json& object, std::string_view key, std::optional<std::string>& target) {
    if (const Json* value = Find(object, key)) {
        // ReadFileName looks at the first character of the result, so the refusal of empty strings
        // here is a precondition there.
        if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
            Fail(key, "must be a non-empty string");
        }
        target = value->get<std::string>();
    }
}

// Windows opens a device, not a file, for these names whatever extension follows them ("aux.log"
// is the serial port), so a panel file that works here would hang or fail there.
bool IsWindowsDeviceName(std::string_view component) {
    // Only the part before the first dot counts: "aux.log" gives "aux", which becomes "AUX" below.
    // A name without a dot is taken whole.
    std::string stem(component.substr(0, component.find('.')));
    for (char& c : stem) {
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative for non-ASCII bytes, hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    // The digit must be 1 to 9 and end the stem, so "com1.txt" matches while "COM0" and "COM10" do
    // not.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// The panel's files live in the panel file's folder or below it: a panel file must not be able to
// make a test (or a demo run as root) write to a file anywhere else.
void ReadFileName(const Json& object, std::string_view key, std::optional<std::string>& target) {
    ReadString(object, key, target);
    if (!target) {
        return;
    }
    std::string_view rest = *target;
    // Refuses rooted paths and anything with a colon in second place, which covers drive-relative
    // names such as "C:x" as well as "C:\x". The rules are the same on every platform, so a panel
    // file does not pass on one and fail on another.
    if (rest.front() == '/' || rest.front() == '\\' || (rest.size() >= 2 && rest[1] == ':')) {
        Fail(key, "must name a file in the panel file's folder or below it");
    }
    while (!rest.empty()) {
        // Both slashes separate components, whatever the platform: "logs\aux.log" is checked as
        // "logs" and then "aux.log", and the second is refused.
        const std::size_t end = rest.find_first_of("/\\");
        const std::string_view component = rest.substr(0, end);
        // The path is not resolved first, so "a/../b" is refused although it would end up inside
        // the folder.
        if (component == "..") {
            Fail(key, "must name a file in the panel file's folder or below it");
        }
        if (IsWindowsDeviceName(component)) {
            Fail(key, "names a device on Windows");
        }
        // The last component has no separator after it, and substr(end + 1) with npos would wrap
        // round to the start and loop for ever; an empty rest ends the loop instead.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

// Objects with a fixed set of members reject the others: a misspelt member would otherwise
// silently leave a default in place.
const Json* ClosedObject(const Json& parent, std::string_view key,
                         std::initializer_list<std::string_view> members) {
    // Null tells the caller that the key is absent and its defaults stand. Members the object
    // leaves out are not an error; each reader keeps the default for those.
    const Json* object = Find(parent, key);
    if (object == nullptr) {
        return nullptr;
    }
    if (!object->is_object()) {
        Fail(key, "must be an object");
    }
    for (const auto& item : object->items()) {
        if (std::find(members.begin(), members.end(), item.key()) == members.end()) {
            // The message gives the path, such as "busy_reads.erasse", so that the member can be
            // found in the file.
            Fail(std::string(key) + "." + item.key(), "unknown member");
        }
    }
    return object;
}

void ReadFlashSize(const Json& document, std::string_view key, PanelConfig& config) {
    ReadUnsigned(document, key, config.flashSize, kMaxFlashSize);
    // Runs on the default too when the key is absent; 65536 is 16 sectors and passes. Zero needs
    // its own test because 0 % 4096 is 0, and ReadStuckBits later subtracts 1 from this size.
    if (config.flashSize == 0 || config.flashSize % kSectorSize != 0) {
        Fail(key, "must be a non-zero multiple of 4096");
    }
}

void ReadBuildDate(const Json& document, std::string_view key, BuildDate& date) {
    const Json* object = ClosedObject(document, key, {"year", "month", "day"});
    if (object == nullptr) {
        return;
    }
    // The build items answer raw bytes, not checked dates; the tools must print whatever comes.
    ReadUnsigned(*object, "year", date.year);
    // Only the width of the field limits it: month 13 is accepted, 256 is refused.
    ReadUnsigned(*object, "month", date.month);
    ReadUnsigned(*object, "day", date.day);
}

// The sink's identification as the DPCD holds it at 0x400: its IEEE OUI (3 bytes), device name
// (6), hardware revision (1) and firmware revision (2), which every panel of one model shares.
void ReadSinkId(const Json& document, std::string_view key,
                std::array<std::uint8_t, kSinkIdSize>& sinkId) {
    const Json* value = Find(document, key);
    if (value == nullptr) {
        return;
    }
    // There is no partial form: a file gives all 12 bytes or leaves the key out.
    if (!value->is_array() || value->size() != kSinkIdSize) {
        Fail(key, "must be a list of 12 bytes");
    }
    for (std::size_t i = 0; i < kSinkIdSize; ++i) {
        const Json& byte = (*value)[i];
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 0xFF) {
            Fail(key, "must be a list of 12 bytes");
        }
        // Bytes are stored as they pass the check, so a bad one later in the list leaves sinkId
        // half changed. That does no harm, as the exception discards the whole config in
        // ParsePanelConfig.
        sinkId[i] = static_cast<std::uint8_t>(byte.get<std::uint64_t>());
    }
}

void ReadBusyReads(const Json& document, std::string_view key, BusyReads& busy) {
    const Json* object =
        ClosedObject(document, key,
                     {"register", "flash_read", "status_read", "program", "status_write", "erase"});
    if (object == nullptr) {
        return;
    }
    // Each member falls back on its own default: {"erase": 5} changes the erase count and leaves
    // program at 1.
    ReadUnsigned(*object, "register", busy.registerAccess);
    ReadUnsigned(*object, "flash_read", busy.flashRead);
    ReadUnsigned(*object, "status_read", busy.statusRead);
    ReadUnsigned(*object, "program", busy.program);
    ReadUnsigned(*object, "status_write", busy.statusWrite);
    ReadUnsigned(*object, "erase", busy.erase);
}

void ReadFailInit(const Json& document, std::string_view key, FailInit& failInit) {
    const Json* value = Find(document, key);
    if (value == nullptr) {
        return;
    }
    static constexpr std::pair<std::string_view, FailInit> kNames[] = {
        {"init", FailInit::kInit},
        {"devices", FailInit::kDevices},
        {"devices_list", FailInit::kDevicesList},
        {"outputs", FailInit::kOutputs},
        {"outputs_list", FailInit::kOutputsList},
    };
    // A value that is not a string and a name not in the table both fall through to the one Fail
    // below. kNone has no name, so leaving the key out is how a file asks for no failure.
    if (value->is_string()) {
        for (const auto& [name, which] : kNames) {
            if (value->get_ref<const std::string&>() == name) {
                failInit = which;
                return;
            }
        }
    }
    Fail(key, "must be one of init, devices, devices_list, outputs, outputs_list");
}

OutputKind ToOutputKind(const Json& value) {
    static constexpr std::pair<std::string_view, OutputKind> kNames[] = {
        {"panel", OutputKind::kPanel},
        {"panel-inactive", OutputKind::kPanelInactive},
        {"external-dp", OutputKind::kExternalDp},
        {"detached-dp", OutputKind::kDetachedDp},
        {"hdmi", OutputKind::kHdmi},
    };
    if (value.is_string()) {
        for (const auto& [name, kind] : kNames) {
            if (value.get_ref<const std::string&>() == name) {
                return kind;
            }
        }
    }
    Fail("adapters", "outputs are panel, panel-inactive, external-dp, detached-dp or hdmi");
}

void ReadAdapters(const Json& document, std::string_view key,
                  std::vector<std::vector<OutputKind>>& adapters) {
    const Json* list = Find(document, key);
    if (list == nullptr) {
        return;
    }
    if (!list->is_array() || list->size() > kMaxPerList) {
        Fail(key, "must be a list of at most 16 adapters");
    }
    // Drops the default adapter, so an empty list means no adapter at all, while an absent key
    // keeps one adapter with the panel.
    adapters.clear();
    for (const Json& outputs : *list) {
        // The adapter is added before its outputs are read, so adapters.size() already counts it;
        // the test for the first adapter below relies on that.
        std::vector<OutputKind>& kinds = adapters.emplace_back();
        if (outputs.is_array()) {
            if (outputs.size() > kMaxPerList) {
                Fail(key, "an adapter has at most 16 outputs");
            }
            for (const Json& output : outputs) {
                kinds.push_back(ToOutputKind(output));
            }
            continue;
        }
        // The short form gives a number of outputs: [2, 1] becomes an adapter with the panel and a
        // detached port, then one with a detached port. A count of 0 leaves an adapter without
        // outputs. Both forms may be mixed in one list.
        const auto count = ToUnsigned(outputs, key, kMaxPerList);
        for (std::uint64_t i = 0; i < count; ++i) {
            const bool panel = adapters.size() == 1 && i == 0;
            kinds.push_back(panel ? OutputKind::kPanel : OutputKind::kDetachedDp);
        }
    }
}

AmdDisplayKind ToAmdDisplayKind(const Json& value) {
    static constexpr std::pair<std::string_view, AmdDisplayKind> kNames[] = {
        {"panel", AmdDisplayKind::kPanel},
        {"unmapped-panel", AmdDisplayKind::kUnmappedPanel},
        {"second-edp", AmdDisplayKind::kSecondEdp},
        {"external-dp", AmdDisplayKind::kExternalDp},
        {"hdmi", AmdDisplayKind::kHdmi},
        {"empty-dp", AmdDisplayKind::kEmptyDp},
        {"panel-second-index", AmdDisplayKind::kPanelSecondIndex},
    };
    if (value.is_string()) {
        for (const auto& [name, kind] : kNames) {
            if (value.get_ref<const std::string&>() == name) {
                return kind;
            }
        }
    }
    Fail("amd.adapters",
         "displays are panel, unmapped-panel, second-edp, external-dp, hdmi, empty-dp or "
         "panel-second-index");
}

// Declared ahead because ReadAmd calls it before its definition.
void ReadBool(const Json& object, std::string_view key, bool& target);

void ReadAmd(const Json& document, std::string_view key, std::optional<AmdGraphics>& amd) {
    const Json* object = ClosedObject(
        document, key, {"adapters", "indexes_per_adapter", "firmware_update_mode", "low_power"});
    if (object == nullptr) {
        return;
    }
    // Starts from the struct's defaults, so an empty "amd" object already turns AMD graphics on,
    // with one GPU that has the panel and three indexes. It is filled apart and moved into amd at
    // the end, so amd is set only when every check has passed.
    AmdGraphics graphics;
    if (const Json* list = Find(*object, "adapters")) {
        if (!list->is_array() || list->size() > kMaxPerList) {
            Fail("amd.adapters", "must be a list of at most 16 adapters");
        }
        // As with the Intel adapters, a list replaces the default GPU, and an empty one leaves AMD
        // graphics without a GPU.
        graphics.gpus.clear();
        for (const Json& displays : *list) {
            if (!displays.is_array() || displays.size() > kMaxPerList) {
                Fail("amd.adapters", "an adapter is a list of at most 16 displays");
            }
            std::vector<AmdDisplayKind>& kinds = graphics.gpus.emplace_back();
            for (const Json& display : displays) {
                kinds.push_back(ToAmdDisplayKind(display));
            }
        }
    }
    // Calls ToUnsigned directly so that the message can carry the full "amd." path; ReadUnsigned
    // would use the bare member name for both lookup and message.
    if (const Json* value = Find(*object, "indexes_per_adapter")) {
        graphics.indexesPerGpu =
            static_cast<std::uint32_t>(ToUnsigned(*value, "amd.indexes_per_adapter", 8));
        if (graphics.indexesPerGpu == 0) {
            Fail("amd.indexes_per_adapter", "must be 1 to 8");
        }
    }
    // Waits until both members are read, because either may come from the default. With one index
    // per GPU there is no second index for such a panel to name, so that pairing is refused.
    for (const auto& kinds : graphics.gpus) {
        if (graphics.indexesPerGpu < 2 &&
            std::find(kinds.begin(), kinds.end(), AmdDisplayKind::kPanelSecondIndex) !=
                kinds.end()) {
            Fail("amd.adapters", "panel-second-index needs indexes_per_adapter of 2 or more");
        }
    }
    ReadBool(*object, "firmware_update_mode", graphics.firmwareUpdateMode);
    ReadBool(*object, "low_power", graphics.lowPower);
    amd = std::move(graphics);
}

void ReadStuckBits(const Json& document, std::string_view key, PanelConfig& config) {
    const Json* list = Find(document, key);
    if (list == nullptr) {
        return;
    }
    if (!list->is_array()) {
        Fail(key, "must be a list");
    }
    for (const Json& entry : *list) {
        // Both names present and a size of 2 together mean that the entry has exactly these
        // members.
        if (!entry.is_object() || !entry.contains("address") || !entry.contains("mask") ||
            entry.size() != 2) {
            Fail(key, "entries are {\"address\": A, \"mask\": M}");
        }
        StuckBits stuck;
        // The highest address allowed is the last flash byte, 65535 for the default size. This
        // needs the "flash_size" reader to have run already, so its entry must stay ahead of
        // "stuck_bits" in kKeyReaders; otherwise the default size would be the limit.
        stuck.address = static_cast<std::uint32_t>(
            ToUnsigned(entry.at("address"), "stuck_bits.address", config.flashSize - 1));
        stuck.mask =
            static_cast<std::uint8_t>(ToUnsigned(entry.at("mask"), "stuck_bits.mask", 0xFF));
        // Entries for the same address are kept side by side, not merged.
        config.stuckBits.push_back(stuck);
    }
}

void ReadBool(const Json& object, std::string_view key, bool& target) {
    if (const Json* value = Find(object, key)) {
        // Only JSON true and false count; 0, 1 and "true" are refused.
        if (!value->is_boolean()) {
            Fail(key, "must be true or false");
        }
        target = value->get<bool>();
    }
}

// An EDID is one or two 128-byte blocks, given as hexadecimal digits; blanks between them are
// allowed, so that a dump can be pasted as it is printed.
void ReadEdid(const Json& document, std::string_view key, std::vector<std::uint8_t>& edid) {
    const Json* value = Find(document, key);
    if (value == nullptr) {
        return;
    }
    constexpr std::string_view kProblem = "must be 128 or 256 bytes in hexadecimal digits";
    if (!value->is_string()) {
        Fail(key, kProblem);
    }
    std::string digits;
    // Spaces and newlines are dropped wherever they stand, even between the two digits of one
    // byte. Tabs, carriage returns and prefixes such as "0x" are refused.
    for (const char c : value->get_ref<const std::string&>()) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits.push_back(c);
        } else if (c != ' ' && c != '\n') {
            Fail(key, kProblem);
        }
    }
    // Two digits make a byte, so 256 digits are one block and 512 are two. Both are even, which is
    // why the loop below can take pairs without a check. The content of the blocks is not looked
    // at, so a test can supply a malformed EDID.
    if (digits.size() != 256 && digits.size() != 512) {
        Fail(key, kProblem);
    }
    edid.clear();
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        // stoul cannot throw here, since only hexadecimal digits were kept: "7E" gives 126.
        edid.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(at, 2), nullptr, 16)));
    }
}

// Every key of a panel file, with how it is read: the one list both of what is accepted and of
// what is read, so that no key can be accepted and then ignored. A key whose reader refuses its
// value names it; one that is not here is refused by name, since a misspelt fault would otherwise
// inject nothing and a fault test pass for the wrong reason.
struct KeyReader {
    std::string_view key;
    // A plain function pointer, so the lambdas in the table may not capture anything. The key is
    // handed to the reader from its table entry, so the name accepted and the name looked up
    // cannot differ.
    void (*read)(const Json& document, std::string_view key, PanelConfig& config);
};

// In the order they are read; the checks across keys come after all of them.
constexpr KeyReader kKeyReaders[] = {
    {"flash",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadFileName(d, k, c.flashFile); }},
    {"flash_size",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadFlashSize(d, k, c); }},
    {"status_reg1",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.statusReg1); }},
    {"status_reg2",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.statusReg2); }},
    {"rework_mode",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.reworkMode); }},
    {"warm", [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.warm); }},
    {"sp_off", [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.spOff); }},
    {"rework_ack_attempt", [](const Json& d, std::string_view k,
                              PanelConfig& c) { ReadUnsigned(d, k, c.reworkAckAttempt); }},
    {"build_date",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadBuildDate(d, k, c.buildDate); }},
    {"dpcd_revision",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.dpcdRevision); }},
    {"sink_id",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadSinkId(d, k, c.sinkId); }},
    {"busy_reads",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadBusyReads(d, k, c.busyReads); }},
    {"sp_settle_reads", [](const Json& d, std::string_view k,
                           PanelConfig& c) { ReadUnsigned(d, k, c.spSettleReads); }},
    {"aux_read_limit", [](const Json& d, std::string_view k,
                          PanelConfig& c) { ReadUnsigned(d, k, c.auxReadLimit, kMaxAuxTransfer); }},
    {"aux_latency_us",
     [](const Json& d, std::string_view k, PanelConfig& c) {
         ReadUnsigned(d, k, c.auxLatencyUs, kMaxAuxLatencyUs);
     }},
    {"fail_aux_at",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.failAuxAt); }},
    {"fail_aux_count",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.failAuxCount); }},
    {"power_cut_at",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadUnsigned(d, k, c.powerCutAt); }},
    {"fail_init",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadFailInit(d, k, c.failInit); }},
    {"adapters",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadAdapters(d, k, c.adapters); }},
    {"stuck_bits",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadStuckBits(d, k, c); }},
    {"trace",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadFileName(d, k, c.trace); }},
    {"psr", [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.psr); }},
    {"psr_supported",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.psrSupported); }},
    {"edid", [](const Json& d, std::string_view k, PanelConfig& c) { ReadEdid(d, k, c.edid); }},
    {"psr_switch_fails",
     [](const Json& d, std::string_view k, PanelConfig& c) {
         if (const Json* fails = Find(d, k)) {
             // The comparison is exact, so "Off" or false is refused.
             if (!fails->is_string() || (*fails != "off" && *fails != "on")) {
                 Fail(k, "must be \"off\" or \"on\"");
             }
             c.psrSwitchFails = fails->get<std::string>();
         }
     }},
    {"administrator",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadBool(d, k, c.administrator); }},
    {"replay",
     [](const Json& d, std::string_view k, PanelConfig& c) { ReadFileName(d, k, c.replay); }},
    {"amd", [](const Json& d, std::string_view k, PanelConfig& c) { ReadAmd(d, k, c.amd); }},
};

// Covers top-level keys only; members of nested objects are checked by ClosedObject and
// ReadStuckBits. A new key needs just an entry in kKeyReaders to be accepted here.
void RefuseUnknownKeys(const Json& document) {
    for (const auto& item : document.items()) {
        if (std::none_of(std::begin(kKeyReaders), std::end(kKeyReaders),
                         [&item](const KeyReader& reader) { return reader.key == item.key(); })) {
            Fail(item.key(), "unknown key");
        }
    }
}

}  // namespace

PanelConfig ParsePanelConfig(const Json& document) {
    // Comes first because items() on an array would give its indexes as keys, and the message
    // would then complain of an unknown key "0".
    if (!document.is_object()) {
        throw PanelFileError("the panel file must hold a JSON object");
    }
    // Done before any value is read, so a misspelt key is reported ahead of a bad value elsewhere.
    RefuseUnknownKeys(document);
    PanelConfig config;
    // An empty object passes through all the readers unchanged and gives the defaults.
    for (const KeyReader& reader : kKeyReaders) {
        reader.read(document, reader.key, config);
    }
    // Left until the loop is done because "psr" is read before "psr_supported": inside its reader
    // the second value would still be the default, true. Setting only psr_supported to false is
    // fine, as psr is off by default.
    if (config.psr && !config.psrSupported) {
        Fail("psr", "cannot be on where psr_supported is false");
    }
    return config;
}

}  // namespace tcon_sim

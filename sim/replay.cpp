#include "sim/replay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/regular_file.h"
#include "sim/panel_file_error.h"
#include "sim/sim_result.h"

namespace tcon_sim {
namespace {

constexpr std::string_view kFirstLine = "# tcon-aux-record 1";
// How the layer ends a record it could not write to its end.
constexpr std::string_view kCutLine = "# cut short";

[[noreturn]] void Refuse(std::size_t line, const std::string& problem) {
    throw PanelFileError("record line " + std::to_string(line) + ": " + problem);
}

bool ParseHex(const std::string& text, std::uint32_t max, std::uint32_t& value) {
    if (text.empty() || text.size() > 8 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    const unsigned long parsed = std::stoul(text, nullptr, 16);
    value = static_cast<std::uint32_t>(parsed);
    return parsed <= max;
}

RecordedTransaction ParseTransaction(const std::string& text, std::size_t line) {
    std::istringstream fields(text);
    std::string time;
    std::string direction;
    std::string address;
    std::string asked;
    fields >> time >> direction >> address >> asked;
    RecordedTransaction transaction;
    const bool timeIsNumber =
        !time.empty() && time.size() <= 20 &&
        std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!timeIsNumber || (direction != "R" && direction != "W")) {
        Refuse(line, "not a transaction: \"" + text + "\"");
    }
    transaction.write = direction == "W";
    std::uint32_t length = 0;
    if (!ParseHex(address, 0xFFFFF, transaction.address) || asked.empty() || asked.size() > 2 ||
        !std::all_of(asked.begin(), asked.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (length = static_cast<std::uint32_t>(std::stoul(asked))) > 16 || length == 0) {
        Refuse(line, "not a transaction: \"" + text + "\"");
    }
    transaction.asked = length;
    std::string field;
    while (fields >> field && field.size() == 2 && field != "ok") {
        std::uint32_t byte = 0;
        if (!ParseHex(field, 0xFF, byte)) {
            break;
        }
        transaction.bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    if (field == "ok") {
        transaction.ok = true;
    } else if (field == "fail") {
        std::string code;
        if (fields >> code) {
            std::uint32_t result = 0;
            if (code.size() < 3 || code.compare(0, 2, "0x") != 0 ||
                !ParseHex(code.substr(2), 0xFFFFFFFF, result) || result == 0) {
                Refuse(line, "not a library result: \"" + code + "\"");
            }
            transaction.libraryResult = result;
        }
    } else {
        Refuse(line, "no ok or fail: \"" + text + "\"");
    }
    if (fields >> field) {
        Refuse(line, "more than a transaction: \"" + text + "\"");
    }
    // What the layer records for each kind; anything else was not written by it.
    const bool sizeFits = transaction.write ? transaction.bytes.size() == transaction.asked
                          : transaction.ok  ? transaction.bytes.size() <= transaction.asked
                                            : transaction.bytes.empty();
    if (!sizeFits) {
        Refuse(line, "bytes that do not fit the length asked: \"" + text + "\"");
    }
    // The layer fails a write only when the library did, and takes a read answered with no bytes
    // for a failure: a line that says otherwise was not written by it (or was cut right after
    // its verdict), and answering it would make a failed run play back as one that went well.
    if (transaction.write && !transaction.ok && transaction.libraryResult == 0) {
        Refuse(line, "a failed write without the library's result: \"" + text + "\"");
    }
    if (!transaction.write && transaction.ok && transaction.bytes.empty()) {
        Refuse(line, "a read answered with no bytes cannot be ok: \"" + text + "\"");
    }
    return transaction;
}

std::string Describe(bool write, std::uint32_t address) {
    char text[32];
    std::snprintf(text, sizeof text, "%s 0x%04X", write ? "write" : "read",
                  static_cast<unsigned>(address));
    return text;
}

}  // namespace

std::vector<RecordedTransaction> ParseRecord(std::istream& in, bool* cut) {
    std::vector<RecordedTransaction> transactions;
    std::string text;
    std::size_t line = 0;
    bool saysCut = false;
    while (std::getline(in, text)) {
        ++line;
        // The layer ends every line it writes; one without its end was cut in the middle, by a
        // crash or a full disk, and may read as another transaction than the one it began.
        const bool whole = !in.eof();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (line > 1 && !whole) {
            saysCut = saysCut || !text.empty();
            break;
        }
        if (saysCut && !text.empty()) {
            Refuse(line, "more after the line that says the record was cut short");
        }
        if (line > 1 && text.starts_with(kCutLine)) {
            saysCut = true;
            continue;
        }
        if (line == 1 && text != kFirstLine) {
            Refuse(line, "not an AUX record of version 1 (it must begin with \"" +
                             std::string(kFirstLine) + "\")");
        }
        if (text.empty() || text.front() == '#') {
            continue;
        }
        transactions.push_back(ParseTransaction(text, line));
    }
    if (line == 0) {
        Refuse(1, "an empty file is not an AUX record");
    }
    if (cut != nullptr) {
        *cut = saysCut;
    }
    return transactions;
}

Replay::Replay(std::filesystem::path record) : file_(std::move(record)) {
    // Opened first and examined on what was opened: a FIFO swapped in under the name is not
    // waited on.
    platform::RegularFile file = platform::RegularFile::Open(file_, platform::FileAccess::kRead,
                                                             platform::FinalLink::kFollow);
    if (!file.IsOpen()) {
        throw PanelFileError("cannot read the record: " + file.Error());
    }
    std::string text;
    std::uint8_t block[65536];
    for (;;) {
        const std::optional<std::size_t> read = file.Read(block);
        if (!read) {
            throw PanelFileError("cannot read the record " + file_.string());
        }
        if (*read == 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(block), *read);
    }
    std::istringstream in(text);
    try {
        transactions_ = ParseRecord(in, &cut_);
    } catch (const PanelFileError& error) {
        throw PanelFileError(file_.string() + ": " + error.what());
    }
}

ctl::Result Replay::Answer(ctl::AuxRecord& args, std::string& difference) {
    difference.clear();
    const bool write = args.operation == ctl::kAuxWrite;
    const std::size_t number = next_ + 1;
    if (lost_) {
        return kCtlErrorUnknown;
    }
    // Only a call that parts from the record is described: a playback must add no time of its own.
    auto got = [&] {
        return "got " + Describe(write, args.address) + " [" + std::to_string(args.dataSize) + "]";
    };
    if (next_ == transactions_.size()) {
        lost_ = true;
        difference = "replay: transaction " + std::to_string(number) + " differs: the record " +
                     (cut_ ? "was cut short after " : "ends after ") +
                     std::to_string(transactions_.size()) + ", " + got();
        return kCtlErrorUnknown;
    }
    const RecordedTransaction& recorded = transactions_[next_];
    const bool same =
        recorded.write == write && recorded.address == args.address &&
        recorded.asked == args.dataSize &&
        (!write || std::equal(recorded.bytes.begin(), recorded.bytes.end(), args.data));
    if (!same) {
        lost_ = true;
        const bool onlyBytes = recorded.write == write && recorded.address == args.address &&
                               recorded.asked == args.dataSize;
        difference = "replay: transaction " + std::to_string(number) + " differs: recorded " +
                     Describe(recorded.write, recorded.address) + " [" +
                     std::to_string(recorded.asked) + " bytes], " + got() +
                     (onlyBytes ? " with other bytes" : "");
        return kCtlErrorUnknown;
    }
    ++next_;
    if (recorded.libraryResult != 0) {
        return recorded.libraryResult;
    }
    // What the record shows as failed is never answered as done.
    if (!recorded.ok && write) {
        return kCtlErrorUnknown;
    }
    if (!write) {
        // A recorded failure without a library result is a read answered with no bytes.
        args.dataSize = static_cast<std::uint32_t>(recorded.bytes.size());
        std::copy(recorded.bytes.begin(), recorded.bytes.end(), args.data);
    }
    return ctl::kSuccess;
}

}  // namespace tcon_sim

#include "record_writes.h"

#include <cstdio>
#include <sstream>

#include "engine/tcon_protocol.h"

namespace {

using protocol::Opcode;

struct Transaction {
    bool write = false;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// "      17 W 040B1 3 03 55 F5 ok": time, direction, address, length, bytes, verdict.
bool Parse(const std::string& line, Transaction& transaction) {
    std::istringstream fields(line);
    std::string time;
    std::string direction;
    std::string address;
    std::string length;
    if (!(fields >> time >> direction >> address >> length) ||
        (direction != "R" && direction != "W")) {
        return false;
    }
    transaction.write = direction == "W";
    try {
        transaction.address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    } catch (const std::exception&) {
        return false;
    }
    for (std::string field; fields >> field && field != "ok" && field != "fail";) {
        if (field.size() != 2) {
            return false;
        }
        try {
            transaction.bytes.push_back(static_cast<std::uint8_t>(std::stoul(field, nullptr, 16)));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

bool ChangesTheFlash(std::uint8_t opcode) {
    return opcode == static_cast<std::uint8_t>(Opcode::kPageProgram) ||
           opcode == static_cast<std::uint8_t>(Opcode::kWriteStatus) ||
           opcode == static_cast<std::uint8_t>(Opcode::kSectorErase);
}

// The mailbox variants differ in their register opcodes alone; both sets only reach registers.
bool ReadsOrReachesARegister(std::uint8_t opcode) {
    for (const Opcode known :
         {Opcode::kFlashRead, Opcode::kReadStatus1, Opcode::kReadStatus2, Opcode::kRegisterRead2,
          Opcode::kRegisterWrite2, Opcode::kRegisterRead3, Opcode::kRegisterWrite3}) {
        if (opcode == static_cast<std::uint8_t>(known)) {
            return true;
        }
    }
    return false;
}

bool IsSelectRegister(std::uint16_t reg) {
    return reg == protocol::kPrimaryItemWindow.selectReg ||
           reg == protocol::kSecondaryItemWindow.selectReg;
}

bool IsCommandRegister(std::uint16_t reg) {
    return reg == protocol::kPrimaryItemWindow.commandReg ||
           reg == protocol::kSecondaryItemWindow.commandReg;
}

std::string ItemName(std::uint8_t item) {
    namespace i = protocol::item;
    switch (item) {
        case i::kReworkQuery:
            return "whether the TCON is in rework mode (a question)";
        case i::kBuildYearHigh:
        case i::kBuildYearLow:
        case i::kBuildMonth:
        case i::kBuildDay:
            return "the firmware's build date (a question)";
        case i::kFirmwareHigh:
        case i::kFirmwareLow:
            return "the firmware version (a question)";
        case i::kReworkRequest:
            return "the request for rework mode";
        case i::kReworkMark:
            return "the rework mark (set only by an update)";
        default:
            return "an item the tools do not name";
    }
}

std::string Meaning(std::uint16_t reg, std::uint8_t value) {
    if (IsSelectRegister(reg)) {
        return "item select: " + ItemName(value);
    }
    if (IsCommandRegister(reg)) {
        if (value == protocol::item::kQuery) {
            return "item command: query, which answers the selected item";
        }
        if (value == protocol::item::kSet) {
            return "item command: set, which acts on the selected item";
        }
        return "item command: one the tools do not name";
    }
    if (reg == protocol::kSpControlReg) {
        return "SP control: turns SP off, the first step into rework mode";
    }
    return "a register the read-only steps do not write";
}

}  // namespace

RecordWrites WritesOfRecord(const std::string& record) {
    RecordWrites writes;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        Transaction transaction;
        if (line.empty() || line.front() == '#' || !Parse(line, transaction) ||
            !transaction.write) {
            continue;
        }
        const auto& bytes = transaction.bytes;
        if (transaction.address == protocol::kDataWindow && bytes.size() == 3) {
            const auto reg = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
            ++writes.registers[{reg, bytes[2]}];
        } else if (transaction.address == protocol::kDataWindow && bytes.size() == 1) {
            ++writes.dataBytes[bytes[0]];
        } else if (transaction.address == protocol::kCommandWindow && bytes.size() == 7 &&
                   bytes[6] == protocol::kFrameEnd && ReadsOrReachesARegister(bytes[0])) {
            ++writes.framesThatRead;
        } else if (transaction.address == protocol::kCommandWindow && !bytes.empty() &&
                   ChangesTheFlash(bytes[0])) {
            writes.flashChanges.push_back(line);
        } else {
            writes.unknown.push_back(line);
        }
    }
    return writes;
}

std::string DescribeWrites(const RecordWrites& writes) {
    std::string text;
    char line[160];
    if (writes.flashChanges.empty()) {
        text +=
            "Nothing was written to the flash: no erase, no program, no status-register write.\n";
    } else {
        text += "Writes that change the flash:\n";
        for (const std::string& change : writes.flashChanges) {
            text += "  " + change + "\n";
        }
    }
    std::snprintf(line, sizeof line,
                  "Mailbox frames that read the flash or a register, or write a register: %d\n",
                  writes.framesThatRead);
    text += line;
    text += "Register writes (the mailbox asks its questions through them):\n";
    for (const auto& [written, count] : writes.registers) {
        std::snprintf(line, sizeof line, "  0x%04X = 0x%02X  %5d %-5s  ", written.first,
                      written.second, count, count == 1 ? "time" : "times");
        text += line + Meaning(written.first, written.second) + "\n";
    }
    for (const auto& [value, count] : writes.dataBytes) {
        std::snprintf(line, sizeof line,
                      "Data byte 0x%02X without a frame: %d %s (the SP-off wait writes it)\n",
                      value, count, count == 1 ? "time" : "times");
        text += line;
    }
    for (const std::string& other : writes.unknown) {
        text += "A write of no kind the tools make: " + other + "\n";
    }
    return text;
}

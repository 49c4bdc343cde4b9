// Every write of an AUX record, told in the TCON's terms, so that a person who sends a report
// sees what the session wrote to the panel: the register writes through which the mailbox asks
// its questions, the two steps into rework mode, and whether any command reached the flash.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct RecordWrites {
    // Register writes (the data phase before a register-write frame), by register and value.
    std::map<std::pair<std::uint16_t, std::uint8_t>, int> registers;
    // Single bytes written into the data window without a frame, by value (the SP-off wait's).
    std::map<std::uint8_t, int> dataBytes;
    int framesThatRead = 0;  // flash reads, status-register reads, register reads and writes
    // Frames that erase, program or write a status register, and writes of no kind the tools
    // make: the record line of each. A read-only session has none.
    std::vector<std::string> flashChanges;
    std::vector<std::string> unknown;
};

// The writes of a record's transaction lines (its "# " lines are skipped).
RecordWrites WritesOfRecord(const std::string& record);

// The writes in words, one line each, for the report.
std::string DescribeWrites(const RecordWrites& writes);

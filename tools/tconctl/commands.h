// tconctl's commands. Arguments arrive checked; each returns the exit code.
#pragma once

#include <cstdint>
#include <filesystem>

#include "engine/result_codes.h"

ResultCode RunInfo();
ResultCode RunDevices();
ResultCode RunReadReg(std::uint16_t reg);
ResultCode RunWriteReg(std::uint16_t reg, std::uint8_t value);

struct DumpRequest {
    std::filesystem::path file;
    std::uint32_t from = 0x0000;
    std::uint32_t length = 0xC000;  // both images: configuration and code
    bool force = false;
};
ResultCode RunDump(const DumpRequest& request);

/*
 * Turns the AUX trace of a pass into the list of calls at which to cut the power. Frames picks the
 * mailbox writes out of the trace with their call numbers; PlanCuts then marks the trace's ends,
 * the status writes and the borders of each flash phase, and tops up with seeded random calls.
 * Everything goes into one map keyed by call, which sorts the plan and drops duplicates. The first
 * reason given for a call stays, so the order of these steps decides the texts.
 */
#include "cut_plan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

namespace power_cut {
namespace {

// "W 040A6 7 09 00 00 00 A0 00 81 ok": a mailbox frame; its opcode and flash address.
constexpr std::string_view kFramePrefix = "W 040A6 7 ";

struct Frame {
    std::uint32_t call = 0;
    int opcode = -1;
    std::uint32_t address = 0;
};

std::vector<Frame> Frames(const std::vector<std::string>& trace) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        unsigned bytes[6] = {};
        if (!trace[i].starts_with(kFramePrefix) ||
            std::sscanf(trace[i].c_str() + kFramePrefix.size(), "%x %x %x %x %x %x", &bytes[0],
                        &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5]) != 6) {
            // Lines that are no full mailbox frame are skipped but still counted by i, so call
            // stays the 1-based line of the trace.
            continue;
        }
        // The address is three bytes, high byte first: 00 10 00 gives 0x1000.
        frames.push_back({static_cast<std::uint32_t>(i + 1), static_cast<int>(bytes[0]),
                          bytes[3] << 16 | bytes[4] << 8 | bytes[5]});
    }
    return frames;
}

const char* FlashCommand(int opcode) {
    switch (opcode) {
        case 0x09:
            return "erase";
        case 0x04:
            return "program";
        case 0x00:
            return "read-back";
        default:
            // Null marks a frame that belongs to no phase, such as the status write 0x05.
            return nullptr;
    }
}

std::string Hex(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

}  // namespace

std::vector<CutPoint> PlanCuts(const std::vector<std::string>& trace, std::uint32_t seed,
                               std::size_t total) {
    const auto calls = static_cast<std::uint32_t>(trace.size());
    std::map<std::uint32_t, std::string> chosen;
    const auto choose = [&](std::uint32_t call, const std::string& why) {
        // Drops the "after it" point of a frame that is the last call, and refuses everything for
        // an empty trace.
        if (call >= 1 && call <= calls) {
            chosen.emplace(call, why);
        }
    };
    choose(1, "first call");
    choose(calls, "last call");

    const auto frames = Frames(trace);
    for (const Frame& frame : frames) {
        if (frame.opcode == 0x05) {
            choose(frame.call, "status register write, before it");
            // A cut at call N means N never happens, so N + 1 is the first cut that finds N done.
            choose(frame.call + 1, "status register write, after it");
        }
    }
    int phase = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const char* command = FlashCommand(frame.opcode);
        if (command == nullptr) {
            continue;
        }
        // A phase is a run of one flash command; other frames in between do not end it.
        std::size_t last = i;
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            if (FlashCommand(frames[j].opcode) == nullptr) {
                continue;
            }
            if (frames[j].opcode != frame.opcode) {
                break;
            }
            last = j;
        }
        ++phase;
        const std::string name = "phase " + std::to_string(phase) + " (" + command + ")";
        const auto at = [&](const Frame& which) { return " at " + Hex(which.address); };
        // Reading changes nothing, so the first read-back finds the flash as the last program
        // left it; only the end of the read-back adds a state.
        if (frame.opcode != 0x00) {
            choose(frame.call,
                   "first " + std::string(command) + " of " + name + at(frame) + ", before it");
            choose(frames[last].call, "last " + std::string(command) + " of " + name +
                                          at(frames[last]) + ", before it");
        }
        choose(frames[last].call + 1,
               "last " + std::string(command) + " of " + name + at(frames[last]) + ", after it");
        // Resumes behind the phase. With erases at calls 7 and 9 and a program at 11, the first
        // phase ends at 9 and the next starts at 11.
        i = last;
    }

    std::mt19937 random(seed);
    // Capping at the number of calls lets the loop end once every call is chosen, and keeps the
    // modulo from running on an empty trace. A total below the points already chosen adds nothing.
    while (chosen.size() < std::min<std::size_t>(total, calls)) {
        // A call drawn twice leaves the map's size unchanged, so the loop draws again. The
        // standard fixes the output of mt19937, so a seed gives the same plan with any standard
        // library.
        choose(static_cast<std::uint32_t>(random() % calls) + 1, "sampled");
    }
    std::vector<CutPoint> plan;
    for (const auto& [call, why] : chosen) {
        plan.push_back({call, why});
    }
    return plan;
}

}  // namespace power_cut

/*
 * Reads or writes one TCON register through a session that lasts for the single call; a failed
 * opening returns its code directly, a failed transfer goes through Session::Fail.
 */
#include <cstdio>

#include "commands.h"
#include "session.h"

ResultCode RunReadReg(std::uint16_t reg) {
    Session session;
    if (const ResultCode r = session.Open(); r != RC_OK) {
        return r;
    }
    std::uint8_t value = 0;
    if (const ResultCode r = session.tcon.ReadReg(reg, value); r != RC_OK) {
        return session.Fail("reading the register", r);
    }
    std::printf("0x%04X = 0x%02X\n", reg, value);
    // The printed value is the whole point of the command, so the exit code comes from
    // AnswerWritten and not from a plain RC_OK.
    return AnswerWritten();
}

ResultCode RunWriteReg(std::uint16_t reg, std::uint8_t value) {
    Session session;
    if (const ResultCode r = session.Open(); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = session.tcon.WriteReg(reg, value); r != RC_OK) {
        return session.Fail("writing the register", r);
    }
    return RC_OK;
}

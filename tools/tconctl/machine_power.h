// tconctl's answer to the machine's hold: one hold for the run, the power read before a command
// writes the panel, and each of their lines on stderr, marked "[Power]" and "[Hold]".
#pragma once

#include <string>

#include "engine/result_codes.h"
#include "machine/machine_hold.h"

// The run's hold; a hidden window of its own carries the shut-down's reason on Windows.
IMachineHold& TconctlHold();

// The hold a pass takes: the run's, with the power as the command judged it before the panel was
// opened (where --ignore-power may have let a low battery go on); what it could not hold is told
// once it is taken.
IMachineHold& TconctlPassHold();

// RC_OK to go on (with a line when the power is not known, or too low and `ignorePower`), or
// RC_LOW_POWER with `refusal` set to the line to tell, which says "plug the notebook in".
ResultCode CheckPower(bool ignorePower, std::string& refusal);

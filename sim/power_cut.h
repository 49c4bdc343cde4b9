// Losing power in the middle of a transaction: the process that drove the panel ends on the spot,
// and only what the flash file already holds survives.
#pragma once

namespace tcon_sim {

// What a run ended by `power_cut_at` exits with: outside every code our tools return (0 to 12,
// 255), so a test tells the cut apart from a failure the tool noticed itself.
inline constexpr int kPowerCutExitCode = 77;

// Ends the process at once: no destructors, no exit handlers, no stream flushes, and on Windows
// no library detach either, since power does not wait for any of them.
[[noreturn]] void CutPower();

}  // namespace tcon_sim

// The rework tool's pass in this process: its window start's TCON steps and the rework.
#pragma once

// True when the rework ran and read both images back equal.
bool ReworkPass();

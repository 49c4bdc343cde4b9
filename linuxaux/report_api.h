// What the library over the kernel's DP AUX devices tells a service tool beyond the control
// library's five entry points: every DP AUX device it sees and why no panel can be reached. A
// library without this entry point (the simulated panel, a graphics driver's runtime) simply has
// nothing to report. The AUX layer looks for it only to name the library's kind in a record of a
// run, and never calls it.
#pragma once

#include <cstddef>

extern "C" {

// Writes the report as JSON text with a terminating NUL when `capacity` leaves room for both, and
// returns the length of the text without the NUL either way, so a caller asks twice:
//   {"interface": bool,              whether the kernel offers DP AUX devices at all
//    "problem": string,              one line on why no panel is reachable; empty when one is
//    "devices": [{"device", "card", "connector", "name", "status", "enabled", "dpms",
//                 "parent", "tied_by", "psr", "replay", "use"}]}
// "use" is "panel" for the one device the control library talks to, else why it is left alone.
// "enabled" and "dpms" are the connector's own attributes; "parent" is "connector", "device" (a
// GPU or a bridge) or "none"; "tied_by" says how the connector was found ("parent", "ddc",
// "name", "aux-bus", "nouveau-sor", or "" with "use" saying why none was).
// "psr" and "replay" are "on", "off" or "?" as the panel's own configuration registers say, read
// for the panel in use only, and "" for every other device. Every text is valid UTF-8: bytes of
// a name that are not arrive as "\xHH".
using PfnAuxDeviceReport = std::size_t (*)(char* text, std::size_t capacity);

// The kernel's own word for the last AUX transfer it refused in this process, as
// "EIO (Input/output error)", written as the report is; 0 when none was refused.
using PfnAuxLastKernelError = std::size_t (*)(char* text, std::size_t capacity);
}

inline constexpr const char* kAuxDeviceReportName = "auxDeviceReport";
inline constexpr const char* kAuxLastKernelErrorName = "auxLastKernelError";

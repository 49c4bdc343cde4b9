// A failed pass told in words, for the person in front of the window: the run log's lines carry
// the result codes, and a code alone tells a person neither what went wrong nor what to do.
#pragma once

#include <string>

#include "engine/result_codes.h"

// Where in the pass a code arose; the same code means different things at start-up and in a task.
enum class FailureStage { kCommandLine, kOpening, kImage, kTask };

// One clause naming the cause ("the image code.vec could not be opened, ..."), for the run log's
// line after a numbers-only line and for the window. `layerCode` is the AUX layer's own code at
// the opening (lastGpuError); `image` the image's name as given.
std::string CauseInWords(FailureStage stage, ResultCode code, int layerCode,
                         const std::string& image);

// The window's status line at the end of a failed pass: "Failed (exit code 2): <cause>".
std::string FailureLine(ResultCode code, const std::string& cause);

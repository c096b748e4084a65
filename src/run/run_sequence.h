// The run from start to end: start-up, the per-archive loop and the end
// steps, each stage called in a fixed order.
#pragma once

#include "run/run.h"

namespace zebscan {

// Runs the whole run and returns the exit status: 0 at the normal end,
// 255 after the fatal error report.
int runSequence();

// One iteration of the per-archive loop (steps R1 to R11).
void processArchive(Run& run);

}  // namespace zebscan

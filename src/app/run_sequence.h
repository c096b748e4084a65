// The run from start to end: start-up, the per-archive loop and the end
// steps, each stage called in a fixed order.
#pragma once

#include <optional>
#include <string>

#include "src/run/run.h"

namespace zebscan {

class EventRecord;

// Runs the whole run and returns the exit status (exitStatus of
// src/integrity/archive_verdict.h): 0 at the normal end when every listed
// upload was examined and every bad one moved, 2 when not, 255 after the fatal error report, 128
// plus the signal number when a stop signal ended it. With `upload` (zebscan --upload PATH), the
// run takes that one archive of the target directory instead of all: 0 kept, 1 moved to quarantine,
// 2 not examined.
int runSequence(const std::optional<std::string>& upload = std::nullopt);

// One iteration of the per-archive loop, its outcome recorded in `events`.
void processArchive(Run& run, EventRecord& events);

}  // namespace zebscan

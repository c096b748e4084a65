// The disk-usage snapshot: the totals of the target directory's archives,
// subdirectories included, as one line of text.
#pragma once

#include <string>

#include "src/run/run.h"

namespace zebscan {

// Runs "dir/s" over `targetDir`\*.zip into "zeb.1" and returns the first
// line holding "Total files listed:" directly followed by the line after
// it, each without the blanks at its ends; empty when no line holds it.
std::string takeUsageSnapshot(Run& run);

}  // namespace zebscan

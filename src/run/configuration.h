// The configuration file "ruzuvi.cfg" in the home directory: four fields
// (target directory, run-log path, quarantine directory, pause flag) taken
// by four field reads; anything after the fourth is never read.
#pragma once

#include "src/run/run.h"

namespace zebscan {

// Opens "ruzuvi.cfg", reads `targetDir`, `logPath`, `quarantineDir` and
// `pauseFlag` in that order and closes it, each as one step.
void readConfiguration(Run& run);

}  // namespace zebscan

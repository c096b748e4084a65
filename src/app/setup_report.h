// `zebscan --check`: the setup checked without touching any file, one line
// per check on standard output, for setting up and for monitoring.
#pragma once

namespace zebscan {

// Reads ruzuvi.cfg from the home directory and checks the home directory,
// the configuration, the target and quarantine directories, the run log,
// the programs and the scan engine (with its database and, for a clamd,
// what it reports and its limits; "warning: " lines for what a run would
// warn of). Returns 0 when every check passed, 1 otherwise.
int checkSetup();

}  // namespace zebscan

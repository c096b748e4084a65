// The fatal error report: the run's last words when no trap can handle a
// failure, on the screen and, in plain words, for the operator.
#pragma once

#include <string>
#include <string_view>

#include "src/run/cause.h"
#include "src/run/run.h"

namespace zebscan {

// On the console: a line end, then "<message text> in module RUZUVI1B at
// address XXXX:XXXX" and a line end.
void showFatalReport(const FatalStop& stop);

// The operator's line for a run that stopped while `activity` (as "reading
// the configuration file ruzuvi.cfg"): the cause, the file or directory
// concerned, and what to do.
std::string explainFatalStop(const FatalStop& stop, std::string_view activity,
                             const RunState& state);

// The same stop for a machine: the DOS code of the failure the trap could
// not handle (the stop's own when there is none) and the word of its
// situation ("config-missing", "run-log-held", "engine-unavailable", ...),
// or of that code alone when the stop has no situation of its own.
Cause stopCause(const FatalStop& stop, std::string_view activity, const RunState& state);

}  // namespace zebscan

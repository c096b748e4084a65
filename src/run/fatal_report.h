// The fatal error report: the run's last words when no trap can handle a
// failure.
#pragma once

#include "run/run.h"

namespace zebscan {

// On the console: a line end, then "<message text> in module RUZUVI1B at
// address XXXX:XXXX" and a line end.
void showFatalReport(const FatalStop& stop);

}  // namespace zebscan

// The end of the run: the run log's finishing line and summary block, the
// summary report "ruzuvi.rpt" and the same summary on the screen.
#pragma once

#include "src/run/run.h"

namespace zebscan {

// "ZEBScan finished on <time> on <date> ---" in the run log.
void writeRunTrailer(Run& run);
// The summary block ending the run log (a blank line, the times, the usage
// before and after, the moved count, 76 underscores), then closes it.
void writeRunSummary(Run& run);
// Replaces "ruzuvi.rpt" with the seven-line summary report.
void writeSummaryReport(Run& run);
// The seven summary lines on rows 10 to 16.
void showRunSummary(Run& run);

}  // namespace zebscan

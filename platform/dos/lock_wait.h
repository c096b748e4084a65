// Waiting for a file that another process holds locked: a run over one
// upload waits for the run that holds the run log instead of failing,
// since a board calls its upload check once and never again.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dos/file.h"

namespace dos {

// How long a run over one upload waits for the run log:
// ZEBSCAN_UPLOAD_WAIT_SECONDS, 600 when unset or not a whole number >= 0.
int uploadWaitSeconds();

// Opens `dosPath` as File::open does; while another process holds it
// locked (70), looks again every quarter of a second for at most
// `seconds`. Returns nullptr when it is still locked then, or as soon as
// a stop signal arrived (the caller looks at it). Any other failure of
// the open raises its code at once.
std::unique_ptr<File> openOnceUnlocked(std::string_view dosPath, OpenMode mode, int seconds);

}  // namespace dos

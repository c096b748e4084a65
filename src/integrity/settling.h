// The settling time: how long an upload must have gone unmodified before
// a night's run judges it. An uploader's transfer may pause and resume;
// an archive judged in between would be judged on bytes still arriving.
#pragma once

#include <cstdint>

#include "platform/dos/upload_pin.h"

namespace zebscan {

// ZEBSCAN_SETTLE_SECONDS: a whole number >= 0; 60 when unset or not one.
int settleSeconds();

// Whether a file with these modification and change times (ns since the
// epoch) may still be written at `nowNs`: the later of the two lies less
// than `seconds` before it, or after it. The change time counts because a
// writer may set the modification time back (it cannot set the change
// time); a time in the future (a clock set back, a time set ahead) is no
// reason to judge a file either. Never for 0 seconds, which judges every
// file.
bool settlingAt(std::int64_t modifiedNs, std::int64_t changedNs, std::int64_t nowNs, int seconds);

// The same for `pin`'s file at the clock's time now.
bool stillSettling(const dos::UploadPin& pin, int seconds);

}  // namespace zebscan

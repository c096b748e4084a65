#include "src/integrity/settling.h"

#include <algorithm>

#include "platform/dos/clock.h"

namespace zebscan {

int settleSeconds() { return dos::secondsSetting("ZEBSCAN_SETTLE_SECONDS", 60); }

bool settlingAt(std::int64_t modifiedNs, std::int64_t changedNs, std::int64_t nowNs, int seconds) {
  if (seconds <= 0) return false;
  const std::int64_t age = nowNs - std::max(modifiedNs, changedNs);
  return age < static_cast<std::int64_t>(seconds) * 1'000'000'000LL;
}

bool stillSettling(const dos::UploadPin& pin, int seconds) {
  return settlingAt(pin.modifiedNs, pin.changedNs, dos::nanosecondsNow(), seconds);
}

}  // namespace zebscan

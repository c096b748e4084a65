#include "src/integrity/settling.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/dos/clock.h"

namespace zebscan {

int settleSeconds() {
  constexpr int kDefault = 60;
  const char* value = std::getenv("ZEBSCAN_SETTLE_SECONDS");
  if (value == nullptr || *value == '\0') return kDefault;
  int seconds = 0;
  const std::string_view text(value);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return error == std::errc() && end == text.data() + text.size() && seconds >= 0 ? seconds
                                                                                  : kDefault;
}

bool settlingAt(std::int64_t modifiedNs, std::int64_t changedNs, std::int64_t nowNs, int seconds) {
  if (seconds <= 0) return false;
  const std::int64_t age = nowNs - std::max(modifiedNs, changedNs);
  return age < static_cast<std::int64_t>(seconds) * 1'000'000'000LL;
}

bool stillSettling(const dos::UploadPin& pin, int seconds) {
  return settlingAt(pin.modifiedNs, pin.changedNs, dos::nanosecondsNow(), seconds);
}

}  // namespace zebscan

#include "platform/scan/engine_limits.h"

#include <cstdlib>
#include <limits>

#include "platform/scan/scan_engine.h"

namespace scan {
namespace {

constexpr std::string_view kLimitPrefix = "Heuristics.Limits.Exceeded.";

std::optional<std::uint64_t> number(const char* variable, std::uint64_t largest) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::uint64_t n = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (*p < '0' || *p > '9' || n > (largest - digit) / 10) {
      throw EngineStartError(std::string(variable) + " is not a number up to " +
                             std::to_string(largest) + ": " + value);
    }
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace

std::array<std::optional<std::uint64_t>, 4> limitsFromEnvironment() {
  constexpr std::uint64_t kBytes = std::numeric_limits<std::int64_t>::max();
  constexpr std::uint64_t kCount = std::numeric_limits<std::uint32_t>::max();
  return {number(kEngineLimits[0].variable, kBytes), number(kEngineLimits[1].variable, kBytes),
          number(kEngineLimits[2].variable, kCount), number(kEngineLimits[3].variable, kCount)};
}

std::string limitReason(std::string_view foundName, LimitOwner owner) {
  if (foundName.substr(0, kLimitPrefix.size()) != kLimitPrefix) return "";
  const std::string limit(foundName.substr(kLimitPrefix.size()));
  if (owner == LimitOwner::kClamd) return "beyond clamd's limit " + limit;
  std::string reason = "beyond the engine's limit " + limit;
  for (const EngineLimit& known : kEngineLimits) {
    if (limit == known.heuristic) {
      reason += std::string(" (") + known.variable + ")";
    }
  }
  return reason;
}

int scanTimeoutSeconds() {
  const std::optional<std::uint64_t> seconds = number("ZEBSCAN_SCAN_TIMEOUT", 86400);
  if (!seconds) return 120;
  if (*seconds == 0) throw EngineStartError("ZEBSCAN_SCAN_TIMEOUT must be at least 1 second");
  return static_cast<int>(*seconds);
}

}  // namespace scan

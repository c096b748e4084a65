#include "platform/pkunzip/extraction_limits.h"

#include <cstdlib>
#include <limits>
#include <thread>

namespace pkunzip {

std::optional<uint64_t> parseAmount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (i == 0) return std::nullopt;
  int shift = 0;
  if (i + 1 == text.size()) {
    switch (text[i] | 0x20) {
      case 'k':
        shift = 10;
        break;
      case 'm':
        shift = 20;
        break;
      case 'g':
        shift = 30;
        break;
      case 't':
        shift = 40;
        break;
      default:
        return std::nullopt;
    }
  } else if (i != text.size()) {
    return std::nullopt;
  }
  if (shift > 0 && value > (std::numeric_limits<uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

namespace {

void readSetting(const char* name, uint64_t& value) {
  if (const char* text = std::getenv(name)) {
    if (auto amount = parseAmount(text)) value = *amount;
  }
}

}  // namespace

ExtractionLimits ExtractionLimits::fromEnvironment() {
  ExtractionLimits limits;
  readSetting("ZEBSCAN_PKUNZIP_MAX_TOTAL", limits.maxTotal);
  readSetting("ZEBSCAN_PKUNZIP_MAX_RATIO", limits.maxRatio);
  readSetting("ZEBSCAN_PKUNZIP_RATIO_MIN_SIZE", limits.ratioMinSize);
  return limits;
}

std::optional<std::string> limitExceeded(const ExtractionLimits& limits, uint64_t size,
                                         uint64_t compressedSize, uint64_t total) {
  if (size > limits.maxTotal || total > limits.maxTotal - size) {
    return "expands to " + std::to_string(size) + " bytes, past the total limit of " +
           std::to_string(limits.maxTotal);
  }
  if (limits.maxRatio > 0 && size >= limits.ratioMinSize &&
      (compressedSize == 0 || size / compressedSize > limits.maxRatio)) {
    return "expansion ratio " +
           (compressedSize == 0 ? std::string("unbounded")
                                : std::to_string(size / compressedSize)) +
           " passes the limit of " + std::to_string(limits.maxRatio);
  }
  return std::nullopt;
}

unsigned workerThreads() {
  uint64_t threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > 8) threads = 8;
  readSetting("ZEBSCAN_PKUNZIP_THREADS", threads);
  if (threads == 0) threads = 1;
  if (threads > 64) threads = 64;
  return static_cast<unsigned>(threads);
}

}  // namespace pkunzip

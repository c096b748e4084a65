#include "platform/dos/clock.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <system_error>

namespace dos {
namespace {

std::string twoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// Local time now and its hundredths of a second.
std::tm localNow(int& hundredths) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return local;
}

}  // namespace

std::string formatTimeOfDay(const std::tm& local, int hundredths) {
  int seconds = local.tm_sec + (hundredths >= 50 ? 1 : 0);
  int minutes = local.tm_min + seconds / 60;
  int hours = (local.tm_hour + minutes / 60) % 24;
  return twoDigits(hours) + ":" + twoDigits(minutes % 60) + ":" + twoDigits(seconds % 60);
}

std::string formatDate(const std::tm& local) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
  return twoDigits(local.tm_mon + 1) + "-" + twoDigits(local.tm_mday) + "-" + year;
}

std::string timeOfDay() {
  int hundredths = 0;
  std::tm local = localNow(hundredths);
  return formatTimeOfDay(local, hundredths);
}

std::string dateText() {
  int hundredths = 0;
  return formatDate(localNow(hundredths));
}

std::time_t secondsNow() { return std::time(nullptr); }

std::int64_t nanosecondsNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::string formatRfc3339(const std::tm& local, long offsetSeconds) {
  char text[64];
  const char sign = offsetSeconds < 0 ? '-' : '+';
  // Offsets lie within a day; the bound keeps the text's size fixed.
  const int minutes =
      static_cast<int>((offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60 % 1440);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                minutes / 60, minutes % 60);
  return text;
}

std::string rfc3339Now() { return rfc3339(std::time(nullptr)); }

std::string rfc3339(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  return formatRfc3339(local, local.tm_gmtoff);
}

int secondsSetting(const char* variable, int fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return fallback;
  int seconds = 0;
  const std::string_view text(value);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return error == std::errc() && end == text.data() + text.size() && seconds >= 0 ? seconds
                                                                                  : fallback;
}

}  // namespace dos

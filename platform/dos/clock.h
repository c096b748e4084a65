// The system clock in DOS forms.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace dos {

// "HH:MM:SS" on a 24-hour clock; hundredths of 50 or more raise the
// second, carrying into minutes and hours (23:59:59.5 gives 00:00:00).
std::string timeOfDay();
// "MM-DD-YYYY".
std::string dateText();

// The clock's time in seconds since the epoch.
std::time_t secondsNow();
// The same in nanoseconds (the real-time clock, as file times are).
std::int64_t nanosecondsNow();

// A whole number of seconds set in the environment variable `variable`:
// `fallback` when it is unset, empty, or anything but a whole number of 0
// or more.
int secondsSetting(const char* variable, int fallback);

// The local time now as RFC 3339 with its offset from UTC,
// "2026-12-26T03:34:13+01:00", for records a machine reads.
std::string rfc3339Now();
// The same for the time `at` (seconds since the epoch).
std::string rfc3339(std::time_t at);
// The same for a given local time and its offset in seconds (for tests).
std::string formatRfc3339(const std::tm& local, long offsetSeconds);

// The same forms for a given local time and hundredths (for tests).
std::string formatTimeOfDay(const std::tm& local, int hundredths);
std::string formatDate(const std::tm& local);

}  // namespace dos

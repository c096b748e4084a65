// The system clock in DOS forms.
#pragma once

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

// The same forms for a given local time and hundredths (for tests).
std::string formatTimeOfDay(const std::tm& local, int hundredths);
std::string formatDate(const std::tm& local);

}  // namespace dos

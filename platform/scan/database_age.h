// The age of the run's virus database: when it was made, said in
// `zebscan --check` and the events file, and a warning when it is older
// than ZEBSCAN_DATABASE_MAX_AGE_DAYS (7 days when unset; 0: never warn).
// freshclam fetches a new daily database several times a day, so a week
// without one means updates have stopped.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace scan {

inline constexpr int kDefaultDatabaseMaxAgeDays = 7;

// When clamd's database was made, from its VERSION answer
// ("ClamAV 1.4.6/27860/Tue Dec 23 09:29:36 2025", local time); 0 when the
// answer carries no date (clamd without an official database).
std::time_t clamdDatabaseTime(std::string_view version);

// ZEBSCAN_DATABASE_MAX_AGE_DAYS, kDefaultDatabaseMaxAgeDays when unset or
// empty. Throws EngineStartError for a value that is not a number of days.
int databaseMaxAgeDays();

// "2025-12-23 09:29" in local time; empty for 0.
std::string databaseDateText(std::time_t made);

// The warning for a database made at `made` when it is more than
// `maxDays` days old at `now`; empty when it is not (or `made` is 0, or
// `maxDays` 0).
std::string databaseAgeWarning(std::time_t made, std::time_t now, int maxDays);

}  // namespace scan

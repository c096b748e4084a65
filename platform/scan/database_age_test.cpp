#include "platform/scan/database_age.h"

#include <gtest/gtest.h>

#include "platform/scan/scan_engine.h"
#include "test_support/scoped_env.h"

namespace scan {
namespace {

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

TEST(DatabaseAge, ClamdsVersionAnswerGivesTheDatabaseDate) {
  const struct {
    const char* version;
    std::time_t made;
  } cases[] = {
      {"ClamAV 1.4.6/27860/Tue Dec 23 09:29:36 2025", localTime(2025, 12, 23, 9, 29, 36)},
      {"ClamAV 1.0.7/27001/Mon Aug  5 07:45:12 2024", localTime(2024, 8, 5, 7, 45, 12)},
      {"ClamAV 1.4.6", 0},  // only its own signatures: no date
      {"ClamAV 1.4.6/27860/", 0},
      {"ClamAV 1.4.6/27860/yesterday", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(clamdDatabaseTime(c.version), c.made) << c.version;
  EXPECT_EQ(databaseDateText(localTime(2025, 12, 23, 9, 29, 36)), "2025-12-23 09:29");
  EXPECT_EQ(databaseDateText(0), "");
}

TEST(DatabaseAge, OlderThanTheSetDaysWarnsAndSaysWhatToCheck) {
  const std::time_t now = localTime(2026, 1, 10, 12, 0, 0);
  const struct {
    std::time_t made;
    int maxDays;
    bool warns;
  } cases[] = {
      {now - 7 * 86400, 7, false},
      {now - 7 * 86400 - 60, 7, true},
      {now - 30 * 86400, 31, false},
      {now - 400 * 86400, 0, false},  // 0: never
      {0, 7, false},                  // no date known
      {now + 3600, 7, false},         // a clock behind the database's
  };
  for (const auto& c : cases) {
    const std::string warning = databaseAgeWarning(c.made, now, c.maxDays);
    EXPECT_EQ(!warning.empty(), c.warns) << c.made << " " << c.maxDays << ": " << warning;
  }
  const std::string warning = databaseAgeWarning(now - 12 * 86400, now, 7);
  EXPECT_EQ(warning.rfind("the virus database is 12 days old (made ", 0), 0u) << warning;
  EXPECT_NE(warning.find("freshclam"), std::string::npos) << warning;
  EXPECT_NE(warning.find("ZEBSCAN_DATABASE_MAX_AGE_DAYS"), std::string::npos) << warning;
}

TEST(DatabaseAge, TheMaximumAgeComesFromTheEnvironment) {
  const struct {
    const char* value;  // nullptr: unset
    int days;           // -1: refused
  } cases[] = {
      {nullptr, kDefaultDatabaseMaxAgeDays},
      {"", kDefaultDatabaseMaxAgeDays},
      {"14", 14},
      {"0", 0},
      {"7d", -1},
      {"-1", -1},
      {"99999999999", -1},
  };
  for (const auto& c : cases) {
    const test_support::ScopedEnv env("ZEBSCAN_DATABASE_MAX_AGE_DAYS",
                                      c.value ? std::optional<std::string>(c.value) : std::nullopt);
    if (c.days < 0) {
      EXPECT_THROW(databaseMaxAgeDays(), EngineStartError) << c.value;
    } else {
      EXPECT_EQ(databaseMaxAgeDays(), c.days) << (c.value ? c.value : "unset");
    }
  }
}

}  // namespace
}  // namespace scan

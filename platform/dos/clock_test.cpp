#include "platform/dos/clock.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(ClockTest, TimeOfDayRoundsHundredthsAndCarries) {
  struct Case {
    int hour, minute, second, hundredths;
    const char* expected;
  } cases[] = {
      {9, 5, 30, 49, "09:05:30"},  {9, 5, 30, 50, "09:05:31"},   {9, 5, 59, 99, "09:06:00"},
      {9, 59, 59, 50, "10:00:00"}, {23, 59, 59, 70, "00:00:00"}, {0, 0, 0, 0, "00:00:00"},
  };
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(formatTimeOfDay(t, c.hundredths), c.expected) << c.expected;
  }
}

TEST(ClockTest, DateIsMonthDayYear) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  EXPECT_EQ(formatDate(t), "01-05-2026");
  EXPECT_EQ(dateText().size(), 10u);
  EXPECT_EQ(timeOfDay().size(), 8u);
}

}  // namespace
}  // namespace dos

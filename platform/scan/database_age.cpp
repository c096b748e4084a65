#include "platform/scan/database_age.h"

#include <cstdlib>

#include "platform/scan/scan_engine.h"

namespace scan {

std::time_t clamdDatabaseTime(std::string_view version) {
  const std::size_t first = version.find('/');
  const std::size_t second = first == std::string_view::npos ? first : version.find('/', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string date(version.substr(second + 1));
  std::tm parts{};
  const char* end = strptime(date.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
  if (end == nullptr || *end != '\0') return 0;
  parts.tm_isdst = -1;
  const std::time_t made = std::mktime(&parts);
  return made < 0 ? 0 : made;
}

int databaseMaxAgeDays() {
  const char* value = std::getenv("ZEBSCAN_DATABASE_MAX_AGE_DAYS");
  if (value == nullptr || *value == '\0') return kDefaultDatabaseMaxAgeDays;
  long days = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || days > 36500) {
      throw EngineStartError(
          std::string("ZEBSCAN_DATABASE_MAX_AGE_DAYS is not a number of days: ") + value);
    }
    days = days * 10 + (*p - '0');
  }
  return static_cast<int>(days);
}

std::string databaseDateText(std::time_t made) {
  if (made == 0) return "";
  std::tm parts{};
  localtime_r(&made, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

std::string databaseAgeWarning(std::time_t made, std::time_t now, int maxDays) {
  if (made == 0 || maxDays == 0 || now - made <= static_cast<std::time_t>(maxDays) * 86400) {
    return "";
  }
  const long days = static_cast<long>((now - made) / 86400);
  return "the virus database is " + std::to_string(days) + " days old (made " +
         databaseDateText(made) + "): check that freshclam runs (systemctl status " +
         "clamav-freshclam) or run freshclam; ZEBSCAN_DATABASE_MAX_AGE_DAYS sets the age " +
         "that warns";
}

}  // namespace scan

#include "src/integrity/settling.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "test_support/host_files.h"
#include "test_support/scoped_env.h"
#include "test_support/test_drive.h"

namespace zebscan {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000LL;

TEST(SettlingTest, TheSettlingTimeIsSettable) {
  {
    test_support::ScopedEnv unset("ZEBSCAN_SETTLE_SECONDS", std::nullopt);
    EXPECT_EQ(settleSeconds(), 60);
  }
  for (const auto& [text, seconds] : {std::pair{"0", 0}, std::pair{"15", 15}, std::pair{"-3", 60},
                                      std::pair{"x", 60}, std::pair{"15s", 60}}) {
    test_support::ScopedEnv value("ZEBSCAN_SETTLE_SECONDS", text);
    EXPECT_EQ(settleSeconds(), seconds) << text;
  }
}

// Settled only when the later of the two times lies at least the settling
// time in the past; a time ahead of the clock never settles a file.
TEST(SettlingTest, OnlyAFileUnmodifiedForTheWholeWindowHasSettled) {
  const std::int64_t now = 1'000'000 * kSecond;
  const struct {
    const char* what;
    std::int64_t modified;
    std::int64_t changed;
    int seconds;
    bool settling;
  } cases[] = {
      {"just written", now, now, 60, true},
      {"59 s ago", now - 59 * kSecond, now - 59 * kSecond, 60, true},
      {"60 s ago", now - 60 * kSecond, now - 60 * kSecond, 60, false},
      {"an hour ago", now - 3600 * kSecond, now - 3600 * kSecond, 60, false},
      {"modification time set back", now - 3600 * kSecond, now - kSecond, 60, true},
      {"change time older", now - kSecond, now - 3600 * kSecond, 60, true},
      {"a second ahead", now + kSecond, now - 3600 * kSecond, 60, true},
      {"a day ahead", now + 86'400 * kSecond, now - 3600 * kSecond, 1, true},
      {"changed ahead", now - 3600 * kSecond, now + 86'400 * kSecond, 60, true},
      {"no settling time", now, now, 0, false},
      {"no settling time, ahead", now + kSecond, now + kSecond, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settlingAt(c.modified, c.changed, now, c.seconds), c.settling) << c.what;
  }
}

TEST(SettlingTest, APinnedFileIsJudgedByTheClockNow) {
  const std::string dir = test_support::freshDirectory("settling");
  test_support::writeHostFile(dir + "/NEW.ZIP", "PK");
  test_support::writeHostFile(dir + "/AHEAD.ZIP", "PK");
  dos::UploadPin pin = dos::pinUpload("NEW.ZIP");
  EXPECT_TRUE(stillSettling(pin, 60));
  EXPECT_FALSE(stillSettling(pin, 0));
  pin.modifiedNs -= 120 * kSecond;
  pin.changedNs -= 120 * kSecond;
  EXPECT_FALSE(stillSettling(pin, 60));
  // A modification time ahead of the clock, however far the settling time.
  const struct timespec ahead[2] = {{std::time(nullptr) + 86'400, 0},
                                    {std::time(nullptr) + 86'400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/AHEAD.ZIP").c_str(), ahead, 0), 0);
  dos::UploadPin later = dos::pinUpload("AHEAD.ZIP");
  later.changedNs -= 2 * 86'400 * kSecond;
  EXPECT_TRUE(stillSettling(later, 1));
}

}  // namespace
}  // namespace zebscan

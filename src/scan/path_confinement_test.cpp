#include "src/scan/path_confinement.h"

#include <gtest/gtest.h>

#include "test_support/stage_run.h"

namespace zebscan {
namespace {

TEST(PathConfinementTest, OnlyPathsBelowTheirAreaAreActedOn) {
  test_support::freshHome();  // current directory C:\RUZUVI
  const struct {
    const char* path;
    std::string_view area;
    const char* acted;  // nullptr: left alone
  } cases[] = {
      {"\\RUZUVI\\TEMPDIR\\A.TXT", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A.TXT"},
      {"\\ruzuvi\\tempdir\\DIR\\SUB", kWorkDirectory, "C:\\ruzuvi\\tempdir\\DIR\\SUB"},
      {"C:\\RUZUVI\\TEMPDIR\\X", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\X"},
      {"c:\\Ruzuvi\\TempDir\\X", kWorkDirectory, "C:\\Ruzuvi\\TempDir\\X"},
      {"TEMPDIR\\A", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A"},  // relative to home
      {"\\RUZUVI\\TEMPDIR\\A\\.\\B", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A\\B"},
      {"\\RUZUVI\\TEMPDIR\\A\\..\\B", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\B"},
      // Wildcards are ordinary characters.
      {"\\RUZUVI\\TEMPDIR\\*.*", kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\*.*"},
      // Out of the work directory.
      {"\\RUZUVI\\TEMPDIR\\..\\..\\x", kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIR\\..\\RUZUVI.CFG", kWorkDirectory, nullptr},
      {"..\\..\\x", kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIR", kWorkDirectory, nullptr},  // the area itself
      {"\\RUZUVI\\TEMPDIR\\.", kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIRX\\A", kWorkDirectory, nullptr},
      {"\\RUZUVI\\KILLFILE.LST", kWorkDirectory, nullptr},
      {"D:\\RUZUVI\\TEMPDIR\\A", kWorkDirectory, nullptr},  // another drive
      {"", kWorkDirectory, nullptr},
      {"\\", kWorkDirectory, nullptr},
      // The directory pass may act anywhere below the home directory.
      {"C:\\RUZUVI\\TEMPDIR", kHomeDirectory, "C:\\RUZUVI\\TEMPDIR"},
      {"C:\\RUZUVI\\OLD", kHomeDirectory, "C:\\RUZUVI\\OLD"},
      {"C:\\RUZUVI", kHomeDirectory, nullptr},
      {"C:\\RUZUVI\\..\\ETC", kHomeDirectory, nullptr},
      {"C:\\", kHomeDirectory, nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> acted = confinedPath(c.path, c.area);
    if (c.acted == nullptr) {
      EXPECT_FALSE(acted) << c.path << " in " << c.area << " gave " << acted.value_or("");
    } else {
      EXPECT_EQ(acted.value_or("<left alone>"), c.acted) << c.path << " in " << c.area;
    }
  }
}

}  // namespace
}  // namespace zebscan

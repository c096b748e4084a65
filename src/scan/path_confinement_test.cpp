#include "src/scan/path_confinement.h"

#include <gtest/gtest.h>

#include "src/run/home_layout.h"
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
      {"\\RUZUVI\\TEMPDIR\\A.TXT", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A.TXT"},
      {"\\ruzuvi\\tempdir\\DIR\\SUB", home::kWorkDirectory, "C:\\ruzuvi\\tempdir\\DIR\\SUB"},
      {"C:\\RUZUVI\\TEMPDIR\\X", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\X"},
      {"c:\\Ruzuvi\\TempDir\\X", home::kWorkDirectory, "C:\\Ruzuvi\\TempDir\\X"},
      {"TEMPDIR\\A", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A"},  // relative to home
      {"\\RUZUVI\\TEMPDIR\\A\\.\\B", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\A\\B"},
      {"\\RUZUVI\\TEMPDIR\\A\\..\\B", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\B"},
      // Wildcards are ordinary characters.
      {"\\RUZUVI\\TEMPDIR\\*.*", home::kWorkDirectory, "C:\\RUZUVI\\TEMPDIR\\*.*"},
      // Out of the work directory.
      {"\\RUZUVI\\TEMPDIR\\..\\..\\x", home::kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIR\\..\\RUZUVI.CFG", home::kWorkDirectory, nullptr},
      {"..\\..\\x", home::kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIR", home::kWorkDirectory, nullptr},  // the area itself
      {"\\RUZUVI\\TEMPDIR\\.", home::kWorkDirectory, nullptr},
      {"\\RUZUVI\\TEMPDIRX\\A", home::kWorkDirectory, nullptr},
      {"\\RUZUVI\\KILLFILE.LST", home::kWorkDirectory, nullptr},
      {"D:\\RUZUVI\\TEMPDIR\\A", home::kWorkDirectory, nullptr},  // another drive
      {"", home::kWorkDirectory, nullptr},
      {"\\", home::kWorkDirectory, nullptr},
      // The directory pass may act anywhere below the home directory.
      {"C:\\RUZUVI\\TEMPDIR", home::kHome, "C:\\RUZUVI\\TEMPDIR"},
      {"C:\\RUZUVI\\OLD", home::kHome, "C:\\RUZUVI\\OLD"},
      {"C:\\RUZUVI", home::kHome, nullptr},
      {"C:\\RUZUVI\\..\\ETC", home::kHome, nullptr},
      {"C:\\", home::kHome, nullptr},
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

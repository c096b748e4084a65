#include "src/scan/name_correction.h"

#include <gtest/gtest.h>

#include <string>

namespace zebscan {
namespace {

TEST(NameCorrectionTest, OnlyALastPartOfMoreThanEightCharactersBeforeItsDotIsCut) {
  const struct {
    const char* name;
    const char* attr;
    const char* corrected;  // nullptr: the name stays
  } cases[] = {
      {"ABCDEFGH.TXT", "----", nullptr},  // eight: left alone
      {"ABCDEFGHI.TXT", "----", "ABCDEFGH.TXT"},
      {"LONGFILENAME.TXT", "----", "LONGFILE.TXT"},
      {"DIR/SUB/LONGFILENAME.TXT", "----", "DIR/SUB/LONGFILE.TXT"},
      {"LONGDIRECTORYNAME/A.TXT", "----", nullptr},  // directory parts stay
      {"LONGDIRECTORYNAME/ABCDEFGHIJ.TXT", "----", "LONGDIRECTORYNAME/ABCDEFGH.TXT"},
      {"ABCDEFGHIJ.TAR.GZ", "----", "ABCDEFGH.TAR.GZ"},  // from the first dot on
      {"A.VERYLONGEXTENSION", "----", nullptr},
      {"NODOTBUTVERYLONG", "----", nullptr},
      {"DIR.WITH.DOTS/NODOTBUTVERYLONG", "----", nullptr},
      {"DIR/.HIDDENLONGNAME", "----", nullptr},
      {"ABCDEFGHI.TXT", "rw-", "ABCDEFGH.TXT"},  // only the last character counts
      {"ABCDEFGHI.TXT", "---D", nullptr},        // directory entries never
      {"ABCDEFGHI.TXT", "", nullptr},
      {"ABCDEFGHI.TXT", "---x", nullptr},
      {"", "----", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> corrected = correctedName(c.name, c.attr);
    if (c.corrected == nullptr) {
      EXPECT_FALSE(corrected) << c.name << " " << c.attr << " gave " << corrected.value_or("");
    } else {
      EXPECT_EQ(corrected.value_or("<none>"), c.corrected) << c.name << " " << c.attr;
    }
  }
}

TEST(KillListTest, EntryKindsFollowFieldsOneAndEight) {
  const struct {
    const char* length;
    const char* attr;
    bool file;
    bool directory;
  } cases[] = {
      {"0", "----", true, false},  // a file of length 0 is a file entry
      {"123", "----", true, false}, {"0", "---D", false, true},
      {"0.0", "---D", false, true}, {"abc", "---D", false, true},  // no number reads as 0
      {"5", "---D", false, false},  // a directory entry with a length: neither
      {"0", "---d", false, false},  // upper-case D only
      {"0", "---R", false, false},  {"0", "", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isFileEntry(c.attr), c.file) << c.length << " " << c.attr;
    EXPECT_EQ(isDirectoryEntry(c.length, c.attr), c.directory) << c.length << " " << c.attr;
  }
}

TEST(KillListTest, LinesNameTheWorkDirectoryWithBackslashes) {
  EXPECT_EQ(killFileLine("README.TXT"), "\\RUZUVI\\TEMPDIR\\README.TXT");
  EXPECT_EQ(killFileLine("DIR/SUB/A.B"), "\\RUZUVI\\TEMPDIR\\DIR\\SUB\\A.B");
  EXPECT_EQ(killDirectoryLine("DIR/SUB/"), "\\ruzuvi\\tempdir\\DIR\\SUB");
  EXPECT_EQ(killDirectoryLine("DIR/"), "\\ruzuvi\\tempdir\\DIR");
  // Only the last character goes, whatever it is.
  EXPECT_EQ(killDirectoryLine("DIR"), "\\ruzuvi\\tempdir\\DI");
}

}  // namespace
}  // namespace zebscan

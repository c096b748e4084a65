#include "platform/pkunzip/entry_name.h"

#include <gtest/gtest.h>

namespace pkunzip {
namespace {

struct NameCase {
  const char* raw;
  const char* listed;     // as the listing shows it
  const char* extracted;  // as the extraction writes it
};

TEST(EntryName, MapsEveryNameTheSameForListingAndExtraction) {
  const NameCase cases[] = {
      {"file.txt", "file.txt", "file.txt"},
      {"dir/sub/file.txt", "dir/sub/file.txt", "dir/sub/file.txt"},
      {"dir/", "dir/", "dir"},
      {"exactly8.txt", "exactly8.txt", "exactly8.txt"},
      {"ninechars.txt", "ninechars.txt", "ninechar.txt"},
      {"verylongfilename.tar.gz", "verylongfilename.tar.gz", "verylong.tar.gz"},
      {"longdirectoryname/x.txt", "longdirectoryname/x.txt", "longdirectoryname/x.txt"},
      {"longnamewithoutdot", "longnamewithoutdot", "longnamewithoutdot"},
      {"longdirname.d/", "longdirname.d/", "longdirname.d"},
      {"with, comma.txt", "with_ comma.txt", "with_ co.txt"},
      {"a b.txt", "a b.txt", "a b.txt"},
      {"../escape.txt", "escape.txt", "escape.txt"},
      {"a/../../up.txt", "a/up.txt", "a/up.txt"},
      {"/absolute/x", "absolute/x", "absolute/x"},
      {"C:\\windows\\x.ini", "windows/x.ini", "windows/x.ini"},
      {"c:relative.txt", "relative.txt", "relative.txt"},
      {"dos\\style\\path.txt", "dos/style/path.txt", "dos/style/path.txt"},
      {"./here//twice.txt", "here/twice.txt", "here/twice.txt"},
      {"q\"*+:;<=>?[]|.txt", "q____________.txt", "q_______.txt"},
      {"tab\tand\nnewline", "tab_and_newline", "tab_and_newline"},
      {".hidden", "_hidden", "_hidden"},
      {"dir/.git/config", "dir/_git/config", "dir/_git/config"},
      {" lead/trail ", "_lead/trail_", "_lead/trail_"},
      {"NUL", "_UL", "_UL"},
      {"sub/nul.txt", "sub/_ul.txt", "sub/_ul.txt"},
      {"nullify.txt", "nullify.txt", "nullify.txt"},
      {"..", "_", "_"},
      {"", "_", "_"},
      {"\xe4\xf6\xfc-umlauts.txt", "\xe4\xf6\xfc-umlauts.txt", "\xe4\xf6\xfc-umla.txt"},
  };
  for (const NameCase& c : cases) {
    const EntryPath path = mapEntryName(c.raw);
    EXPECT_EQ(path.listedName(), c.listed) << "raw: " << c.raw;
    EXPECT_EQ(path.extractedName(), c.extracted) << "raw: " << c.raw;
  }
}

TEST(EntryName, DirectoryThatNamesTheRootIsEmpty) {
  for (const char* raw : {"/", "../", "./", "C:\\"}) {
    const EntryPath path = mapEntryName(raw);
    EXPECT_TRUE(path.isDirectory) << raw;
    EXPECT_TRUE(path.empty()) << raw;
  }
}

}  // namespace
}  // namespace pkunzip

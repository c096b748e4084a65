#include "platform/pkunzip/list_archive.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/pkunzip/entry_name.h"

#include "platform/pkunzip/tests/pkunzip_test_support.h"

namespace pkunzip {
namespace {

// The reading the system applies to an entry line: fields 1 to 8 are the
// first eight blank-separated words, field 9 the rest from word 9 on.
std::vector<std::string> splitAsTheSystemDoes(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = line.find_first_not_of(' ');
  while (fields.size() < 8 && pos != std::string::npos) {
    const size_t stop = line.find(' ', pos);
    fields.push_back(line.substr(pos, stop - pos));
    pos = stop == std::string::npos ? stop : line.find_first_not_of(' ', stop);
  }
  if (pos != std::string::npos) {
    std::string rest = line.substr(pos);
    rest.erase(rest.find_last_not_of(' ') + 1);
    fields.push_back(rest);
  }
  return fields;
}

CentralEntry entryNamed(const std::string& raw, uint64_t size) {
  CentralEntry entry;
  entry.name = entry.headerName = raw;
  entry.size = size;
  entry.compressedSize = size / 3;
  entry.method = size == 0 ? 0 : 8;
  entry.crc = 0x1a2b3c4d;
  entry.dosDate = (43 << 9) | (11 << 5) | 14;   // 2023-11-14
  entry.dosTime = (22 << 11) | (13 << 5) | 10;  // 22:13:20
  return entry;
}

TEST(Listing, EntryLineSplitsIntoNineFieldsTheSystemReads) {
  struct Case {
    const char* raw;
    uint64_t size;
    const char* field1;
    char attrLast;
    const char* name;
  } cases[] = {
      {"plain.txt", 1234, "1234", '-', "plain.txt"},
      {"dir/", 0, "0", 'D', "dir/"},
      {"a dir/with  two blanks.txt", 7, "7", '-', "a dir/with  two blanks.txt"},
      {"comma,in,name.txt", 100, "100", '-', "comma_in_name.txt"},
      {" leading.txt", 5, "5", '-', "_leading.txt"},
      {"huge.bin", 123456789012345ull, "123456789012345", '-', "huge.bin"},
  };
  for (const Case& c : cases) {
    const CentralEntry entry = entryNamed(c.raw, c.size);
    const std::string line = entryLine(entry, mapEntryName(c.raw).listedName());
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find(','), std::string::npos);
    const std::vector<std::string> fields = splitAsTheSystemDoes(line);
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[0], c.field1);
    EXPECT_EQ(fields[7].back(), c.attrLast);
    EXPECT_EQ(fields[8], c.name);
  }
}

TEST(Listing, RuleLinesFrameEntryLinesWithoutGapsOrCommas) {
  const ArchiveArgument archive = testing::fixture("names.zip");
  const std::string text = testing::capture([&](std::FILE* stream) {
    Output out(stream);
    listArchive(archive, ListingOrder{}, out);
  });
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "DOS line end: " << line;
    line.pop_back();
    lines.push_back(line);
  }
  auto isRule = [](const std::string& line) {
    const size_t start = line.find_first_not_of(' ');
    return start != std::string::npos && line.compare(start, 6, "------") == 0;
  };
  std::vector<size_t> rules;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isRule(lines[i])) rules.push_back(i);
  }
  ASSERT_EQ(rules.size(), 2u) << text;
  EXPECT_EQ(rules[1] - rules[0] - 1, 11u) << "one line per entry";
  for (size_t i = rules[0] + 1; i < rules[1]; ++i) {
    EXPECT_FALSE(lines[i].empty()) << i;
    EXPECT_EQ(lines[i].find(','), std::string::npos) << lines[i];
    EXPECT_EQ(splitAsTheSystemDoes(lines[i]).size(), 9u) << lines[i];
  }
}

// The names of the entry lines of `archive` listed with `letters`.
std::vector<std::string> listedNames(const std::string& archive, const std::string& letters) {
  ListingOrder order;
  EXPECT_TRUE(parseListingOrder(letters, order)) << letters;
  const std::string text = testing::capture([&](std::FILE* stream) {
    Output out(stream);
    listArchive(testing::fixture(archive), order, out);
  });
  std::vector<std::string> names;
  bool inside = false;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("------", 0) == 0) {
      if (inside) break;
      inside = true;
    } else if (inside) {
      names.push_back(splitAsTheSystemDoes(line.substr(0, line.size() - 1)).back());
    }
  }
  return names;
}

// An MS-DOS archiver marks a directory by its attribute alone: it is listed
// as a directory, its name ending in "/". The same byte from a Unix host
// says nothing.
TEST(Listing, AnMsDosDirectoryAttributeMakesTheEntryADirectory) {
  EXPECT_EQ(listedNames("dos-directory-attribute.zip", ""),
            (std::vector<std::string>{"dir/", "dir/file.txt"}));
  EXPECT_EQ(listedNames("unix-directory-attribute.zip", ""),
            (std::vector<std::string>{"dir", "dir/file.txt"}));
  CentralEntry entry = entryNamed("dir", 0);
  entry.externalAttributes = 0x10;
  const std::vector<std::string> fields = splitAsTheSystemDoes(entryLine(entry, "dir/"));
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields[7], "---D");
}

TEST(Listing, TheSystemsListingKeepsArchiveOrder) {
  // collision.zip holds chapter_one.txt, then chapter_two.txt.
  const std::vector<std::string> stored{"chapter_one.txt", "chapter_two.txt"};
  const std::vector<std::string> reversed{"chapter_two.txt", "chapter_one.txt"};
  EXPECT_EQ(listedNames("collision.zip", "r"), stored);
  EXPECT_EQ(listedNames("collision.zip", ""), stored);
  EXPECT_EQ(listedNames("collision.zip", "nr"), reversed);
}

// The Unicode Path field names the entry only while its CRC-32 is that of
// the header's name; a stale one (the name was changed after) is ignored.
TEST(Listing, UnicodePathFieldNamesTheEntryWhenItMatchesTheHeaderName) {
  EXPECT_EQ(listedNames("unicode-path.zip", ""), std::vector<std::string>{"caf\xc3\xa9.txt"});
  EXPECT_EQ(listedNames("unicode-path-stale.zip", ""), std::vector<std::string>{"caf\x82.txt"});
}

TEST(Listing, MethodNames) {
  const std::string text = testing::capture([&](std::FILE* stream) {
    Output out(stream);
    listArchive(testing::fixture("7z-deflate64.zip"), ListingOrder{}, out);
    listArchive(testing::fixture("zstd.zip"), ListingOrder{}, out);
    listArchive(testing::fixture("xz.zip"), ListingOrder{}, out);
    listArchive(testing::fixture("7z-lzma.zip"), ListingOrder{}, out);
  });
  for (const char* name : {"  Deflat64  ", "  Zstd  ", "  XZ  ", "  LZMA  "}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
}

TEST(Listing, OrderLetters) {
  struct Case {
    const char* letters;
    bool ok;
    ListingOrder::Key key;
    bool reverse;
  } cases[] = {
      {"", true, ListingOrder::Key::kArchive, false},
      {"r", true, ListingOrder::Key::kArchive, true},
      {"n", true, ListingOrder::Key::kName, false},
      {"sr", true, ListingOrder::Key::kSize, true},
      {"D", true, ListingOrder::Key::kDate, false},
      {"x", false, ListingOrder::Key::kArchive, false},
  };
  for (const Case& c : cases) {
    ListingOrder order;
    EXPECT_EQ(parseListingOrder(c.letters, order), c.ok) << c.letters;
    if (!c.ok) continue;
    EXPECT_EQ(order.key, c.key) << c.letters;
    EXPECT_EQ(order.reverse, c.reverse) << c.letters;
  }
}

}  // namespace
}  // namespace pkunzip

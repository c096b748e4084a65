#include "src/scan/entry_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zebscan {
namespace {

TEST(RuleLineTest, SixHyphensBeginARuleLine) {
  const struct {
    const char* line;
    bool rule;
  } cases[] = {
      {"------", true},    {"----------  --------  ---------", true},
      {"-------", true},   {"-----", false},
      {"----- -", false},  {"", false},
      {"  ------", false},  // the field read has already dropped leading blanks
      {"x------", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRuleLine(c.line), c.rule) << '"' << c.line << '"';
}

// What the fields hold before each case: the values an earlier line left.
const EntryFields kEarlier = {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"};
const std::string kEarlierName = "e9";

struct SplitCase {
  const char* line;
  EntryFields fields;
  std::string name;
};

const SplitCase kSplitCases[] = {
    // A full entry line of the listing.
    {"3  Stored  3  0%  12-23-26  12:19  ed6f7a7a  ----  README.TXT",
     {"3", "Stored", "3", "0%", "12-23-26", "12:19", "ed6f7a7a", "----"},
     "README.TXT"},
    // Runs of blanks are one separator; blanks inside field 9 stay.
    {"0 a b c d e f ---D   MY DIR/  X/",
     {"0", "a", "b", "c", "d", "e", "f", "---D"},
     "MY DIR/  X/"},
    // Tabs are ordinary characters.
    {"1\t2 b c d e f g h\tx name", {"1\t2", "b", "c", "d", "e", "f", "g", "h\tx"}, "name"},
    // Exactly eight words: fields 1 to 7 only; 8 and 9 keep their values.
    {"7 b c d e f g ----", {"7", "b", "c", "d", "e", "f", "g", "e8"}, kEarlierName},
    // Nine words: the ninth is the name.
    {"7 b c d e f g ---- n", {"7", "b", "c", "d", "e", "f", "g", "----"}, "n"},
    // A short line takes the words that a blank follows.
    {"one two three", {"one", "two", "e3", "e4", "e5", "e6", "e7", "e8"}, kEarlierName},
    {"single", kEarlier, kEarlierName},
    {"", kEarlier, kEarlierName},
    // A blank in front gives an empty field 1.
    {" a b", {"", "a", "e3", "e4", "e5", "e6", "e7", "e8"}, kEarlierName},
    // Trailing blanks after word 8 leave field 9 as it was.
    {"1 2 3 4 5 6 7 8   ", {"1", "2", "3", "4", "5", "6", "7", "8"}, kEarlierName},
};

TEST(FieldSplitterTest, FieldsAreTheWordsABlankFollowsAndTheRestOfTheLine) {
  for (const SplitCase& c : kSplitCases) {
    EntryFields fields = kEarlier;
    std::string name = kEarlierName;
    splitEntryLine(c.line, fields, name);
    EXPECT_EQ(fields, c.fields) << '"' << c.line << '"';
    EXPECT_EQ(name, c.name) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace zebscan

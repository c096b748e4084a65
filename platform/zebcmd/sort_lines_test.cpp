#include "platform/zebcmd/sort_lines.h"

#include <gtest/gtest.h>

namespace zebcmd {
namespace {

struct Case {
  const char* input;
  SortDirection direction;
  const char* expected;
};

TEST(SortLines, OrderAndLineEnds) {
  constexpr auto kUp = SortDirection::kAscending;
  constexpr auto kDown = SortDirection::kDescending;
  const Case cases[] = {
      {"b\r\na\r\nc\r\n", kUp, "a\r\nb\r\nc\r\n"},
      {"b\na\nc", kUp, "a\r\nb\r\nc\r\n"},  // LF ends, last line without an end
      {"b\r\na\nc\r\n", kUp, "a\r\nb\r\nc\r\n"},
      // Letter case folded: "a" and "A" sort together, before "B".
      {"B\r\na\r\nA\r\n", kUp, "a\r\nA\r\nB\r\n"},
      {"b.zip\r\nA.ZIP\r\nc.Zip\r\n", kUp, "A.ZIP\r\nb.zip\r\nc.Zip\r\n"},
      // After folding, "_" (0x5F) comes after the letters, "[" (0x5B) too.
      {"_X\r\nz\r\n[\r\nZ1\r\n", kUp, "z\r\nZ1\r\n[\r\n_X\r\n"},
      // Bytes above 127 keep their value and come after ASCII.
      {"\x82t\r\nzz\r\n", kUp, "zz\r\n\x82t\r\n"},
      // A prefix comes first; so a directory before the paths inside it.
      {"C:\\R\\T\\SUB\\A\r\nC:\\R\\T\r\nC:\\R\\T\\SUB\r\n", kUp,
       "C:\\R\\T\r\nC:\\R\\T\\SUB\r\nC:\\R\\T\\SUB\\A\r\n"},
      // Descending: every path inside a directory before the directory.
      {"C:\\R\\T\r\nC:\\R\\T\\SUB\\A\r\nC:\\R\\T\\SUB\r\nC:\\R\\T\\B\r\n", kDown,
       "C:\\R\\T\\SUB\\A\r\nC:\\R\\T\\SUB\r\nC:\\R\\T\\B\r\nC:\\R\\T\r\n"},
      {"a\r\nB\r\nc\r\n", kDown, "c\r\nB\r\na\r\n"},
      // Ctrl-Z ends the input, also in the middle of a line.
      {"b\r\na\r\n\x1a"
       "c\r\n",
       kUp, "a\r\nb\r\n"},
      {"b\r\nxa\x1a"
       "c\r\n",
       kUp, "b\r\nxa\r\n"},
      // Empty lines are lines; an empty input gives nothing.
      {"b\r\n\r\na\r\n", kUp, "\r\na\r\nb\r\n"},
      {"", kUp, ""},
      {"\x1a", kUp, ""},
      // A carriage return that does not end a line stays in it.
      {"b\ra\r\n", kUp, "b\ra\r\n"},
      // Blanks, commas and quotes are ordinary bytes.
      {"a b\r\na,b\r\n\"a\r\n", kUp, "\"a\r\na b\r\na,b\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sortLines(c.input, c.direction), c.expected) << "input: " << c.input;
  }
}

TEST(SortLines, EqualKeysKeepTheirInputOrderBothWays) {
  EXPECT_EQ(sortLines("Ab\r\naB\r\nAB\r\n", SortDirection::kAscending), "Ab\r\naB\r\nAB\r\n");
  EXPECT_EQ(sortLines("Ab\r\naB\r\nc\r\n", SortDirection::kDescending), "c\r\nAb\r\naB\r\n");
}

}  // namespace
}  // namespace zebcmd

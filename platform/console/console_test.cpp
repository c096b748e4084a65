// The screen model: fit rule, column 80, scrolling, child output, keyboard.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace console {
namespace {

// A console with no output: only the model is looked at.
class ConsoleTest : public ::testing::Test {
 protected:
  Console screen_{nullptr, nullptr, Drawing::kFinalDump};

  // Row `row` without its trailing blanks.
  std::string shown(int row) const {
    std::string text = screen_.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  void fillRow(int row, char c) {
    screen_.moveTo(row, 1);
    screen_.printItem(std::string(kColumns, c));
  }
  unsigned char cell(int row, int column) const { return screen_.screen()[row - 1][column - 1]; }
};

struct FitCase {
  const char* label;
  int row, column;            // where the cursor is put first
  int before;                 // length of an item printed there first ('#'), 0: none
  int length;                 // length of the item under test
  bool lineEnd;               // a line end after it
  int startRow, startColumn;  // where the item's first character lands
  int endRow, endColumn;      // the cursor afterwards
  bool endPending;            // column 80 written, wrap pending
};

TEST_F(ConsoleTest, FitRule) {
  const FitCase cases[] = {
      {"80 from column 1 fills the row", 5, 1, 0, 80, false, 5, 1, 5, 80, true},
      {"80 from column 1 then line end advances once", 5, 1, 0, 80, true, 5, 1, 6, 1, false},
      {"40 from column 41 ends in column 80", 5, 41, 0, 40, false, 5, 41, 5, 80, true},
      {"40 from column 42 moves to the next row", 5, 42, 0, 40, false, 6, 1, 6, 41, false},
      {"1 in column 80 fits", 5, 80, 0, 1, false, 5, 80, 5, 80, true},
      {"2 in column 80 move to the next row", 5, 80, 0, 2, false, 6, 1, 6, 3, false},
      {"79 after 79 starts the next row", 22, 1, 79, 79, false, 23, 1, 23, 80, false},
      {"79 then line end leaves column 80 alone", 11, 1, 0, 79, true, 11, 1, 12, 1, false},
      {"item after a full row starts the next row", 5, 1, 80, 5, false, 6, 1, 6, 6, false},
      {"100 from column 1 goes on in column 1", 5, 1, 0, 100, false, 5, 1, 6, 21, false},
      {"100 from column 10 starts the next row", 5, 10, 0, 100, false, 6, 1, 7, 21, false},
      {"160 from column 1 then line end", 5, 1, 0, 160, true, 5, 1, 7, 1, false},
      {"full row 24 then line end scrolls once", 24, 1, 0, 80, true, 23, 1, 24, 1, false},
      {"empty item in column 80", 5, 80, 0, 0, false, 5, 80, 5, 80, false},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.label);
    screen_.clearScreen();
    screen_.moveTo(c.row, c.column);
    if (c.before > 0) screen_.printItem(std::string(c.before, '#'));
    std::string item;
    for (int i = 0; i < c.length; ++i) item += static_cast<char>('a' + i % 26);
    screen_.printItem(item);
    if (c.lineEnd) screen_.lineEnd();

    // The item's characters stand one after another from its start,
    // row after row.
    for (int i = 0; i < c.length; ++i) {
      const int at = (c.startRow - 1) * kColumns + (c.startColumn - 1) + i;
      ASSERT_EQ(cell(at / kColumns + 1, at % kColumns + 1), static_cast<unsigned char>(item[i]))
          << "character " << i;
    }
    EXPECT_EQ(screen_.row(), c.endRow);
    EXPECT_EQ(screen_.column(), c.endColumn);
    EXPECT_EQ(screen_.wrapPending(), c.endPending);
  }
}

TEST_F(ConsoleTest, ErrorAreaBlankingKeepsColumn80) {
  fillRow(22, 'Q');
  fillRow(23, 'Q');
  screen_.moveTo(22, 1);
  screen_.printItem(std::string(79, ' '));
  screen_.printItem(std::string(79, ' '));
  for (int row : {22, 23}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(screen_.rowText(row), std::string(79, ' ') + "Q");
  }
  EXPECT_EQ(screen_.row(), 23);
}

TEST_F(ConsoleTest, BlankedRowsKeepColumn80AndEndBelow) {
  for (int row = 10; row <= 18; ++row) fillRow(row, 'Z');
  screen_.moveTo(11, 1);
  for (int i = 0; i < 4; ++i) {
    screen_.printItem(std::string(79, ' '));
    screen_.lineEnd();
  }
  for (int row = 10; row <= 18; ++row) {
    SCOPED_TRACE(row);
    const bool blanked = row >= 11 && row <= 14;
    EXPECT_EQ(screen_.rowText(row), std::string(79, blanked ? ' ' : 'Z') + "Z");
  }
  EXPECT_EQ(screen_.row(), 15);
  EXPECT_EQ(screen_.column(), 1);
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsEverythingUp) {
  for (int row = 1; row <= kRows; ++row) {
    screen_.moveTo(row, 1);
    screen_.printItem("row " + std::to_string(row));
  }
  screen_.moveTo(1, 61);
  screen_.printItem(" Total ZIPs:");
  screen_.moveTo(24, 10);
  screen_.lineEnd();
  EXPECT_EQ(shown(1), "row 2");
  EXPECT_EQ(shown(23), "row 24");
  EXPECT_EQ(shown(24), "");
  EXPECT_EQ(screen_.row(), 24);
  EXPECT_EQ(screen_.column(), 1);
}

TEST_F(ConsoleTest, FullRow24ScrollsOnlyWhenMoreIsWritten) {
  fillRow(1, 'T');
  fillRow(24, 'B');
  EXPECT_EQ(shown(1), std::string(80, 'T')) << "no scroll yet";
  screen_.printItem("x");
  EXPECT_EQ(shown(23), std::string(80, 'B'));
  EXPECT_EQ(shown(24), "x");
  EXPECT_EQ(shown(1), "");
}

TEST_F(ConsoleTest, MoveToCancelsPendingWrapAndClamps) {
  fillRow(3, 'a');
  screen_.moveTo(3, 80);
  screen_.printItem("y");
  EXPECT_EQ(cell(3, 80), 'y');
  EXPECT_EQ(shown(4), "");

  screen_.moveTo(30, 99);
  EXPECT_EQ(screen_.row(), 24);
  EXPECT_EQ(screen_.column(), 80);
  screen_.moveTo(0, -3);
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 1);
}

TEST_F(ConsoleTest, ClearScreenBlanksAndHomes) {
  fillRow(7, 'k');
  screen_.clearScreen();
  EXPECT_EQ(screen_.dump(), std::string(kRows, '\n'));
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 1);
  EXPECT_FALSE(screen_.wrapPending());
}

struct ChildCase {
  const char* label;
  int row, column;
  std::string bytes;
  std::vector<std::string> rows;  // expected rows from `row` on, trailing blanks dropped
  int endRow, endColumn;
};

TEST_F(ConsoleTest, ChildOutputControlCharacters) {
  const std::string full(80, 'a');
  const ChildCase cases[] = {
      {"CR to column 1", 5, 1, "abc\rX", {"Xbc"}, 5, 2},
      {"LF to column 1 of the next row", 5, 1, "abc\ndef", {"abc", "def"}, 6, 4},
      {"CR LF is one line end", 5, 1, "abc\r\ndef", {"abc", "def"}, 6, 4},
      {"LF CR is one line end", 5, 1, "abc\n\rdef", {"abc", "def"}, 6, 4},
      {"full row then CR LF advances once", 5, 1, full + "\r\nb", {full, "b"}, 6, 2},
      {"full row then LF advances once", 5, 1, full + "\nb", {full, "b"}, 6, 2},
      {"child output continues the row", 5, 4, "xyz", {"   xyz"}, 5, 7},
      {"long output wraps to column 1",
       5,
       75,
       "0123456789",
       {std::string(74, ' ') + "012345", "6789"},
       6,
       5},
      {"BS moves back without erasing", 5, 1, "abc\bX", {"abX"}, 5, 4},
      {"BS in column 1 stays", 5, 1, "\bX", {"X"}, 5, 2},
      {"BS after column 80 goes back onto it",
       5,
       1,
       full + "\bZ",
       {full.substr(0, 79) + "Z", ""},
       5,
       80},
      {"TAB to column 9", 5, 1, "ab\tc", {"ab      c"}, 5, 10},
      {"TAB in column 1 gives 8 blanks", 5, 1, "\tc", {"        c"}, 5, 10},
      {"TAB on a stop moves a full stop", 5, 9, "\tc", {std::string(16, ' ') + "c"}, 5, 18},
      {"TAB from column 73 ends the row", 5, 73, "\tx", {"", "x"}, 6, 2},
      {"BEL changes nothing", 5, 1, "a\ab", {"ab"}, 5, 3},
      {"LF on row 24 scrolls", 23, 1, "a\nb\nc", {"b", "c"}, 24, 2},
      {"other control bytes are glyphs",
       5,
       1,
       std::string("\x1b\x1a\x00\x7f", 4),
       {std::string("\x1b\x1a\x00\x7f", 4)},
       5,
       5},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.label);
    screen_.clearScreen();
    screen_.moveTo(c.row, c.column);
    screen_.writeChildOutput(c.bytes);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(shown(c.row + static_cast<int>(i)), c.rows[i]) << "row " << c.row + i;
    EXPECT_EQ(screen_.row(), c.endRow);
    EXPECT_EQ(screen_.column(), c.endColumn);
  }
}

TEST_F(ConsoleTest, ChildTabBlanksWhatWasThere) {
  fillRow(5, '#');
  screen_.moveTo(5, 1);
  screen_.writeChildOutput("ab\tc");
  EXPECT_EQ(shown(5), "ab      c" + std::string(71, '#'));
}

// Reads lines from `text` as if typed.
class ReadLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = std::tmpfile();
    ASSERT_NE(input_, nullptr);
  }
  void TearDown() override {
    if (input_ != nullptr) std::fclose(input_);
  }
  void type(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), input_);
    std::rewind(input_);
  }
  std::string shown(const Console& screen, int row) const {
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::FILE* input_ = nullptr;
};

TEST_F(ReadLineTest, EchoesEachLineAndEndsIt) {
  type("1\r\n  \nabc");
  Console screen(nullptr, input_, Drawing::kFinalDump);
  screen.moveTo(13, 1);
  screen.printItem("? ");
  EXPECT_EQ(screen.readLine(), "1") << "CR LF ends the line";
  EXPECT_EQ(shown(screen, 13), "? 1");
  EXPECT_EQ(screen.row(), 14);
  EXPECT_EQ(screen.column(), 1);

  screen.printItem("? ");
  EXPECT_EQ(screen.readLine(), "  ");
  screen.printItem("? ");
  EXPECT_EQ(screen.readLine(), "abc") << "the end of input ends the last line";
  EXPECT_EQ(shown(screen, 15), "? abc");
  EXPECT_EQ(screen.row(), 16);
}

TEST_F(ReadLineTest, EndOfInputIsAnEmptyLineEveryTime) {
  Console screen(nullptr, input_, Drawing::kFinalDump);
  screen.moveTo(13, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    screen.printItem("? ");
    EXPECT_EQ(screen.readLine(), "");
    EXPECT_EQ(shown(screen, 13 + i), "?");
    EXPECT_EQ(screen.row(), 14 + i);
    EXPECT_EQ(screen.column(), 1);
  }
}

TEST_F(ReadLineTest, NoInputAtAllIsAnEmptyLine) {
  Console screen(nullptr, nullptr, Drawing::kFinalDump);
  screen.moveTo(13, 1);
  EXPECT_EQ(screen.readLine(), "");
  EXPECT_EQ(screen.row(), 14);
}

TEST_F(ReadLineTest, LongEntryWrapsLikeTyping) {
  type(std::string(100, 'n') + "\n");
  Console screen(nullptr, input_, Drawing::kFinalDump);
  screen.moveTo(13, 1);
  screen.printItem("? ");
  EXPECT_EQ(screen.readLine().size(), 100u);
  EXPECT_EQ(shown(screen, 13), "? " + std::string(78, 'n'));
  EXPECT_EQ(shown(screen, 14), std::string(22, 'n'));
  EXPECT_EQ(screen.row(), 15);
}

}  // namespace
}  // namespace console

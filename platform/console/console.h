// The console: a 25 x 80 text screen in code page 437.
//
// Rows 1 to 24 form the text area that scrolls; row 25 is never used.
// When standard output is a terminal the screen is drawn live with ANSI
// cursor positioning (code page 437 shown as UTF-8 when the locale uses
// UTF-8). Otherwise nothing is drawn live and finish() writes the final
// screen as 24 lines, trailing blanks dropped, in UTF-8.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kRows = 24;  // rows that are used (row 25 never is)
inline constexpr int kColumns = 80;

// Where the screen goes: a live terminal or only the final dump.
class Display;

class Console {
 public:
  // A console writing to `out` (drawn live when `out` is a terminal) and
  // reading lines from `in`.
  Console(std::FILE* out, std::FILE* in);
  ~Console();

  // The process-wide console on standard output and standard input.
  static Console& instance();

  // Blanks rows 1 to 24 and puts the cursor at row 1, column 1.
  void clearScreen();
  // Puts the cursor at `row`, `column` (1-based); prints nothing.
  void moveTo(int row, int column);
  // Prints one item under the fit rule: when it would run past column 80
  // and the cursor is not in column 1, a line end comes first; an item
  // longer than 80 characters fills each row and goes on in column 1 of
  // the next. Characters are stored as they are (code page 437 glyphs).
  void printItem(std::string_view item);
  // Cursor to column 1 of the next row; on row 24 rows 1 to 24 scroll up.
  void lineEnd();
  // Sends the bell character.
  void bell();
  // Writes a child program's output at the cursor: CR, LF, BS, TAB and BEL
  // act as on a DOS console, every other byte is a glyph.
  void writeChildOutput(std::string_view bytes);
  // Reads one line from the keyboard, echoing it on the screen and ending
  // with a line end. The end of input counts as an empty line.
  std::string readLine();

  // Writes the final screen when output is not a terminal (once).
  void finish();

  int row() const { return row_; }
  int column() const { return column_; }
  // Row `row` (1-based) as 80 code page 437 bytes.
  std::string rowText(int row) const;
  // The screen as 24 UTF-8 lines, trailing blanks dropped, each ending "\n".
  std::string dump() const;

 private:
  void put(unsigned char c);
  void scroll();

  std::array<std::array<unsigned char, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  std::unique_ptr<Display> display_;
  std::FILE* in_;
  bool finished_ = false;
};

// The UTF-8 text of a code page 437 byte (" " for 0).
std::string_view cp437ToUtf8(unsigned char c);

}  // namespace console

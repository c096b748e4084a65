// The console: a 25 x 80 text screen in code page 437.
//
// Rows 1 to 24 form the text area that scrolls; row 25 is never used.
// When the output is a terminal the screen is drawn live with ANSI cursor
// positioning (code page 437 shown as UTF-8 when the locale uses UTF-8, raw
// bytes otherwise). Otherwise nothing is drawn live and finish() writes the
// final screen as 24 lines, trailing blanks dropped, in UTF-8.
//
// Column 80 and line ends: a character written in column 80 leaves the
// cursor on column 80 with a wrap pending. The next character goes to
// column 1 of the next row (scrolling on row 24); a line end goes there
// too, so a row filled up to column 80 and then ended advances one row, not
// two. moveTo, clearScreen and a carriage return in child output cancel a
// pending wrap. Nothing scrolls until something is written past row 24.
//
// Writing to the screen never fails; out-of-range positions are clamped.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kRows = 24;  // rows that are used (row 25 never is)
inline constexpr int kColumns = 80;

// The text area: kRows rows of kColumns code page 437 bytes.
using Screen = std::array<std::array<unsigned char, kColumns>, kRows>;

// Where the cursor stands (1-based); `wrapPending` after column 80 was
// written and nothing has moved the cursor since.
struct Cursor {
  int row = 1;
  int column = 1;
  bool wrapPending = false;
};

// How the screen reaches the output.
enum class Drawing {
  kDetect,     // live when the output is a terminal, else the final dump
  kLiveUtf8,   // live, code page 437 shown as UTF-8
  kLiveRaw,    // live, code page 437 bytes sent as they are
  kFinalDump,  // nothing live; finish() writes the final screen
};

// Where the screen goes: a live terminal or only the final dump.
class Display;

class Console {
 public:
  // A console writing to `out` and reading lines from `in` (either may be
  // a null pointer: no output, no input). With Drawing::kDetect the screen
  // is drawn live when `out` is a terminal, as UTF-8 when the locale's
  // codeset (LC_CTYPE from the environment) is UTF-8.
  Console(std::FILE* out, std::FILE* in, Drawing drawing = Drawing::kDetect);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The process-wide console on standard output and standard input. Its
  // finish() is registered with std::atexit, so the final screen is written
  // when the process ends through exit() or a return from main. A process
  // that ends by _exit, abort or a signal must call finish() itself first.
  static Console& instance();

  // Blanks rows 1 to 24 and puts the cursor at row 1, column 1.
  void clearScreen();
  // Puts the cursor at `row`, `column` (1-based, clamped to 1..24 and
  // 1..80); prints nothing.
  void moveTo(int row, int column);
  // Prints one item under the fit rule: when it would run past column 80
  // and the cursor is not in column 1, a line end comes first; an item
  // longer than 80 characters fills each row and goes on in column 1 of
  // the next. Characters are stored as they are (code page 437 glyphs,
  // control bytes included).
  void printItem(std::string_view item);
  // Cursor to column 1 of the next row; on row 24 rows 1 to 24 scroll up.
  void lineEnd();
  // Sends the bell character to a live terminal (after drawing what is
  // pending); the screen does not change.
  void bell();
  // Writes a child program's output at the cursor, as a DOS console does:
  // CR to column 1, LF to column 1 of the next row (scrolling on row 24;
  // CR LF is one line end), BS one column left (not past column 1), TAB
  // blanks up to the next tab stop (columns 9, 17, ..., 73, and the end of
  // the row), BEL the bell; every other byte is a glyph, wrapping after
  // column 80. Draws the result on a live terminal.
  void writeChildOutput(std::string_view bytes);
  // Reads one line from the input (up to LF; a CR before it is dropped),
  // echoes it at the cursor and ends with a line end. The end of input, or
  // a read error, ends the line; with nothing read the result is "" and
  // only the line end is echoed, so a run with nobody at the keyboard never
  // waits. Draws what is pending before it reads.
  std::string readLine();

  // Brings a live terminal up to date (changed cells only) and flushes it;
  // call it before waiting on a child program. No effect without a live
  // terminal.
  void flush();
  // Ends the console's output: a live terminal gets its last drawing and
  // the cursor on row 25; otherwise the final screen (dump()) is written.
  // Only the first call writes; later operations still change the screen.
  void finish();

  int row() const { return cursor_.row; }
  int column() const { return cursor_.column; }
  bool wrapPending() const { return cursor_.wrapPending; }
  const Screen& screen() const { return cells_; }
  // Row `row` (1-based) as 80 code page 437 bytes; "" outside 1..24.
  std::string rowText(int row) const;
  // The screen as 24 UTF-8 lines, trailing blanks dropped, each ending "\n".
  std::string dump() const;

 private:
  void put(unsigned char c);
  void nextRow();
  void scroll();

  Screen cells_;
  Cursor cursor_;
  std::unique_ptr<Display> display_;
  std::FILE* in_;
  bool finished_ = false;
};

// The UTF-8 text of a code page 437 byte (" " for 0; the glyphs of the
// control bytes: 1 is U+263A, 127 is U+2302).
std::string_view cp437ToUtf8(unsigned char c);

// `screen` as 24 UTF-8 lines, trailing blanks (0 and 32) dropped, each
// ending "\n".
std::string screenDump(const Screen& screen);

}  // namespace console

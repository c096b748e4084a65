// Live drawing: the bytes sent to a terminal, and that replaying them gives
// the screen of the model.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/display.h"

namespace console {
namespace {

// Collects what a console sends to its "terminal" between two looks.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* file() const { return file_; }
  // Everything written since the last call.
  std::string take() {
    std::fflush(file_);
    std::fseek(file_, static_cast<long>(read_), SEEK_SET);
    std::string text;
    for (int c = std::getc(file_); c != EOF; c = std::getc(file_))
      text.push_back(static_cast<char>(c));
    read_ += text.size();
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* file_;
  std::size_t read_ = 0;
};

// A 25 x 80 terminal that understands what the console sends: cursor
// position, erase to end of row, erase screen, UTF-8 glyphs, and the wrap
// after column 80. Anything else fails the test.
class FakeTerminal {
 public:
  FakeTerminal() : cells_(25, std::vector<std::string>(80, " ")) {}

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = escape(bytes, i);
      } else if (c == '\a') {
        ++i;
      } else {
        ASSERT_GE(c, 0x20) << "control byte " << int(c) << " at " << i;
        std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        glyph(bytes.substr(i, n));
        i += n;
      }
    }
  }
  // Rows 1 to 24 as the dump writes them.
  std::string text() const {
    std::string out;
    for (int r = 0; r < 24; ++r) {
      std::size_t end = 80;
      while (end > 0 && cells_[r][end - 1] == " ") --end;
      for (std::size_t c = 0; c < end; ++c) out += cells_[r][c];
      out += '\n';
    }
    return out;
  }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  std::size_t escape(const std::string& b, std::size_t i) {
    EXPECT_EQ(b.at(i + 1), '[');
    std::size_t j = i + 2;
    std::vector<int> args{0};
    for (; j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';'); ++j) {
      if (b[j] == ';')
        args.push_back(0);
      else
        args.back() = args.back() * 10 + (b[j] - '0');
    }
    const char final = b.at(j);
    if (final == 'H') {
      row_ = args[0] == 0 ? 1 : args[0];
      column_ = args.size() < 2 || args[1] == 0 ? 1 : args[1];
      pending_ = false;
    } else if (final == 'K') {
      for (int c = column_; c <= 80; ++c) cells_[row_ - 1][c - 1] = " ";
    } else if (final == 'J' && args[0] == 2) {
      for (auto& r : cells_) r.assign(80, " ");
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
    return j + 1;
  }
  void glyph(const std::string& g) {
    if (pending_) {
      ++row_;
      column_ = 1;
      pending_ = false;
    }
    ASSERT_LE(row_, 25) << "the terminal would scroll";
    cells_[row_ - 1][column_ - 1] = g;
    if (column_ == 80)
      pending_ = true;
    else
      ++column_;
  }

  std::vector<std::vector<std::string>> cells_;
  int row_ = 1, column_ = 1;
  bool pending_ = false;
};

TEST(LiveDrawing, SendsOnlyWhatChanged) {
  Capture terminal;
  Console screen(terminal.file(), nullptr, Drawing::kLiveUtf8);
  screen.printItem("hello");
  EXPECT_EQ(terminal.take(), "") << "nothing before a flush";
  screen.flush();
  EXPECT_EQ(terminal.take(), "\x1b[H\x1b[2Jhello") << "the first drawing clears first";
  screen.flush();
  EXPECT_EQ(terminal.take(), "") << "nothing changed";
  screen.moveTo(10, 5);
  screen.printItem("x");
  screen.flush();
  EXPECT_EQ(terminal.take(), "\x1b[10;5Hx");
  screen.moveTo(2, 1);
  screen.flush();
  EXPECT_EQ(terminal.take(), "\x1b[2;1H") << "only the cursor moved";
}

TEST(LiveDrawing, GlyphsAsUtf8OrRawBytes) {
  const std::string item = "\xdb\xfe\x1b\x07";
  const struct {
    Drawing drawing;
    std::string sent;
  } cases[] = {
      {Drawing::kLiveUtf8, "\xe2\x96\x88\xe2\x96\xa0\xe2\x86\x90\xe2\x80\xa2"},
      {Drawing::kLiveRaw, "\xdb\xfe??"},  // no control byte reaches the terminal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.drawing));
    Capture terminal;
    Console screen(terminal.file(), nullptr, c.drawing);
    screen.flush();
    terminal.take();
    screen.moveTo(3, 1);
    screen.printItem(item);
    screen.flush();
    EXPECT_EQ(terminal.take(), "\x1b[3;1H" + c.sent);
  }
}

TEST(LiveDrawing, BellIsSentAfterWhatIsPending) {
  Capture terminal;
  Console screen(terminal.file(), nullptr, Drawing::kLiveUtf8);
  screen.flush();
  terminal.take();
  screen.printItem("!");
  screen.bell();
  screen.bell();
  EXPECT_EQ(terminal.take(), "!\a\a");
}

TEST(LiveDrawing, FinishLeavesTheCursorOnRow25Once) {
  Capture terminal;
  Console screen(terminal.file(), nullptr, Drawing::kLiveUtf8);
  screen.flush();
  terminal.take();
  screen.finish();
  EXPECT_EQ(terminal.take(), "\x1b[25;1H");
  screen.finish();
  EXPECT_EQ(terminal.take(), "");
}

// Replaying everything sent on a terminal gives the model's screen, after
// overwrites, blanking, scrolls, wraps and child output, with the cursor
// where the next character goes.
TEST(LiveDrawing, ReplayEqualsTheModel) {
  Capture terminal;
  FakeTerminal shown;
  Console screen(terminal.file(), nullptr, Drawing::kLiveUtf8);
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    screen.flush();
    shown.feed(terminal.take());
    EXPECT_EQ(shown.text(), screen.dump());
    const bool wrapped = screen.wrapPending() && screen.row() < kRows;
    EXPECT_EQ(shown.row(), screen.row() + (wrapped ? 1 : 0));
    EXPECT_EQ(shown.column(), wrapped ? 1 : screen.column());
  };
  screen.clearScreen();
  for (int i = 0; i < 5; ++i) {
    screen.printItem(i < 4 ? " ZEBScan line" + std::string(44, ' ') + "\xdb"
                           : std::string(58, '\xdb'));
    screen.lineEnd();
  }
  screen.moveTo(1, 61);
  screen.printItem(" Total ZIPs:");
  check("banner and panel");
  screen.moveTo(10, 1);
  screen.printItem(std::string(80, '='));
  check("a full row");
  screen.moveTo(10, 1);
  screen.printItem(std::string(79, ' '));
  screen.lineEnd();
  check("a row blanked but column 80");
  screen.moveTo(12, 1);
  screen.writeChildOutput("copied\r\n\t1 file(s)\r\n");
  check("child output");
  screen.moveTo(24, 1);
  screen.printItem(std::string(100, 'L'));
  screen.lineEnd();
  check("a long item scrolling twice");
  screen.moveTo(24, 1);
  screen.printItem(std::string(80, 'E'));
  check("a full row 24, wrap pending");
  screen.moveTo(20, 30);
  screen.printItem("short");
  check("cursor in the middle");
}

// The codeset of the locale that the environment names decides the glyphs.
TEST(LiveDrawing, Utf8WhenTheLocaleSaysSo) {
  const struct {
    const char* lcAll;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", "", true},          {"C", "C.UTF-8", false},  // LC_ALL wins
      {"", "C.UTF-8", true},          {"POSIX", "", false},
      {"xx_NOWHERE.UTF-8", "", true},  // not installed: its name tells
      {"xx_NOWHERE", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + c.lcAll + " LANG=" + c.lang);
    ::setenv("LC_ALL", c.lcAll, 1);
    ::setenv("LANG", c.lang, 1);
    ::unsetenv("LC_CTYPE");
    EXPECT_EQ(localeUsesUtf8(), c.utf8);
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LANG");
}

}  // namespace
}  // namespace console

// The screen model: cursor movement, the fit rule, scrolling, child output
// and keyboard lines. Drawing is left to the Display.
#include "platform/console/console.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/display.h"

namespace console {
namespace {

constexpr int kTabWidth = 8;

void finishInstance() { Console::instance().finish(); }

}  // namespace

Console::Console(std::FILE* out, std::FILE* in, Drawing drawing)
    : display_(makeDisplay(out, drawing)), in_(in) {
  for (auto& row : cells_) row.fill(' ');
}

Console::~Console() = default;

Console& Console::instance() {
  static Console* console = [] {
    // Never destroyed: code that runs at exit may still print.
    auto* made = new Console(stdout, stdin);
    std::atexit(finishInstance);
    return made;
  }();
  return *console;
}

void Console::clearScreen() {
  for (auto& row : cells_) row.fill(' ');
  cursor_ = Cursor{};
}

void Console::moveTo(int row, int column) {
  cursor_ = Cursor{std::clamp(row, 1, kRows), std::clamp(column, 1, kColumns), false};
}

void Console::printItem(std::string_view item) {
  const auto room = static_cast<std::size_t>(kColumns - cursor_.column + 1);
  if (item.size() > room && cursor_.column != 1) lineEnd();
  for (char c : item) put(static_cast<unsigned char>(c));
}

void Console::lineEnd() { nextRow(); }

void Console::bell() {
  flush();
  display_->bell();
}

void Console::writeChildOutput(std::string_view bytes) {
  for (char byte : bytes) {
    switch (byte) {
      case '\r':
        cursor_.column = 1;
        cursor_.wrapPending = false;
        break;
      case '\n':
        // Programs on this host end lines with LF alone; a DOS program's
        // CR LF comes to the same single line end.
        nextRow();
        break;
      case '\b':
        // Back over the character just written in column 80, if any.
        if (cursor_.wrapPending)
          cursor_.wrapPending = false;
        else if (cursor_.column > 1)
          --cursor_.column;
        break;
      case '\t':
        do put(' ');
        while (!cursor_.wrapPending && (cursor_.column - 1) % kTabWidth != 0);
        break;
      case '\a':
        bell();
        break;
      default:
        put(static_cast<unsigned char>(byte));
    }
  }
  flush();
}

std::string Console::readLine() {
  flush();
  std::string line;
  if (in_ != nullptr) {
    // getc keeps returning EOF at the end of input and on an error, so an
    // empty line comes back at once instead of a wait or a busy loop.
    for (int c = std::getc(in_); c != EOF && c != '\n'; c = std::getc(in_))
      line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A terminal echoes what is typed by itself, where it wants; redraw.
  if (display_->live() && isTerminal(in_)) display_->forget();
  for (char c : line) put(static_cast<unsigned char>(c));
  lineEnd();
  return line;
}

void Console::flush() { display_->show(cells_, cursor_); }

void Console::finish() {
  if (finished_) return;
  finished_ = true;
  display_->finish(cells_, cursor_);
}

std::string Console::rowText(int row) const {
  if (row < 1 || row > kRows) return "";
  const auto& cells = cells_[row - 1];
  return std::string(cells.begin(), cells.end());
}

std::string Console::dump() const { return screenDump(cells_); }

void Console::put(unsigned char c) {
  if (cursor_.wrapPending) nextRow();
  cells_[cursor_.row - 1][cursor_.column - 1] = c;
  if (cursor_.column == kColumns)
    cursor_.wrapPending = true;
  else
    ++cursor_.column;
}

void Console::nextRow() {
  cursor_.column = 1;
  cursor_.wrapPending = false;
  if (cursor_.row == kRows)
    scroll();
  else
    ++cursor_.row;
}

void Console::scroll() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(' ');
}

}  // namespace console

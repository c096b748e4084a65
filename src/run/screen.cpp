#include "src/run/screen.h"

namespace zebscan {
namespace {

console::Console* current = nullptr;

}  // namespace

console::Console& screen() { return current != nullptr ? *current : console::Console::instance(); }

void useScreen(console::Console* console) { current = console; }

void clearScreen() { screen().clearScreen(); }

void moveTo(int row, int column) { screen().moveTo(row, column); }

void moveTo(layout::Position position) { moveTo(position.row, position.column); }

void printItems(std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) screen().printItem(item);
}

void printLine(std::initializer_list<std::string_view> items) {
  printItems(items);
  screen().lineEnd();
}

void clearRows(int firstRow, int count) {
  static const std::string kBlanks(79, ' ');
  moveTo(firstRow, 1);
  for (int i = 0; i < count; ++i) printLine({kBlanks});
}

void bell() { screen().bell(); }

std::string consoleNumber(long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

}  // namespace zebscan

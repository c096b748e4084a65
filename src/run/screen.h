// The system's console operations: clear, cursor placement, printing items
// under the fit rule, blanking rows, the bell, and the console number
// format. Writing to the screen never fails.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "src/run/screen_layout.h"

namespace zebscan {

// The console the system draws on (the process-wide one unless a test
// puts its own in place).
console::Console& screen();
void useScreen(console::Console* console);

void clearScreen();
void moveTo(int row, int column);
void moveTo(layout::Position position);
// Prints each item in turn (the fit rule applies to each by itself).
void printItems(std::initializer_list<std::string_view> items);
// The same, then a line end.
void printLine(std::initializer_list<std::string_view> items);
// From `firstRow`, column 1: `count` items of 79 blanks, each with a line
// end. Column 80 is not touched; the cursor ends below the last row.
void clearRows(int firstRow, int count);
void bell();

// A counter as its sign position (blank or "-"), its digits and one
// trailing blank: 7 gives " 7 ", -3 gives "-3 ".
std::string consoleNumber(long value);

}  // namespace zebscan

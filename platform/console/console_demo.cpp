// Test-only program: draws a short screen on the process-wide console, the
// way the system's start-up does, so that the live drawing on a terminal
// can be compared with the final dump written when the output is a file.
#include <string>

#include "platform/console/console.h"

int main() {
  console::Console& screen = console::Console::instance();
  screen.clearScreen();
  const std::string block = "\xdb";
  const char* lines[] = {" ZEBScan demo banner", " second line", " third line", " fourth line"};
  for (const char* line : lines) {
    std::string item = line;
    item.resize(57, ' ');
    screen.printItem(item + block);
    screen.lineEnd();
  }
  screen.printItem(std::string(58, '\xdb'));
  screen.lineEnd();
  screen.moveTo(1, 61);
  screen.printItem(" Total ZIPs:");
  screen.moveTo(2, 61);
  screen.printItem("Doing File#:");
  screen.moveTo(3, 61);
  screen.printItem("  Bad Files:");
  screen.moveTo(1, 73);
  screen.printItem(" 12 ");
  screen.lineEnd();
  screen.moveTo(11, 1);
  screen.printItem(std::string(80, '\xcd'));  // a full row, then a line end
  screen.lineEnd();
  screen.writeChildOutput("        1 file(s) copied\r\n\tTAB\x07\r\n");
  screen.flush();
  screen.moveTo(24, 1);
  screen.printItem("last row, then a scroll");
  screen.lineEnd();
  screen.printItem("\xfe on row 24");
  screen.bell();
  // finish() runs at exit.
  return 0;
}

#include "src/scan/entry_fields.h"

namespace zebscan {
namespace {

// The state in which the rest of the line is the entry name.
constexpr int kNameState = 8;

}  // namespace

bool isRuleLine(std::string_view line) { return line.substr(0, 6) == "------"; }

void splitEntryLine(std::string_view line, EntryFields& fields, std::string& entryName) {
  // Positions are 0-based here. At most one action per cycle: the state
  // changes only after the character has been looked at.
  std::size_t fieldStart = 0;
  std::size_t scan = 0;
  int state = 0;
  int nextState = 0;
  const auto blankAt = [&](std::size_t at) { return at < line.size() && line[at] == ' '; };
  while (scan < line.size()) {
    const char c = line[scan];
    if (state < kNameState) {
      if (c == ' ') {
        fields[static_cast<std::size_t>(state)] =
            std::string(line.substr(fieldStart, scan - fieldStart));
        fieldStart = scan + 1;
        nextState = state + 1;
      }
    } else if (c != ' ') {
      entryName = std::string(line.substr(scan));
      return;
    }
    state = nextState;
    if (state != kNameState) {
      // Pass over the run of blanks that ended the field, so that the
      // next field starts at the first character of the next word.
      while (blankAt(scan)) {
        ++scan;
        fieldStart = scan;
      }
    }
    ++scan;
  }
}

}  // namespace zebscan

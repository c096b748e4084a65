#include "src/run/line_read.h"

#include "src/run/run_error.h"
#include "src/run/text_end.h"

namespace zebscan {

std::string lineRead(dos::File& file) {
  if (atEndOfText(file)) throw RunError(dos::kInputPastEndOfFile);
  std::string line;
  while (!atEndOfText(file)) {
    int c = file.get();
    if (c == '\r') {
      if (file.peek() == '\n') file.get();
      break;
    }
    if (c != 0) line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace zebscan

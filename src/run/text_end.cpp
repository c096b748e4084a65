#include "src/run/text_end.h"

namespace zebscan {

bool atEndOfText(dos::File& file) {
  int next = file.peek();
  return next < 0 || next == kEndOfTextMark;
}

}  // namespace zebscan

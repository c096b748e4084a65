// End of a text file: the test that every loop over a list file makes
// before each read.
//
// A text file ends where its data ends or at the first Ctrl-Z (byte 26),
// the end mark DOS editors and COPY leave behind; nothing after the mark
// belongs to the text.
#pragma once

#include "platform/dos/file.h"

namespace zebscan {

// The end mark of a text file, Ctrl-Z.
inline constexpr int kEndOfTextMark = 26;

// Whether `file` is at the end of its text: no byte is left, or the next
// byte is Ctrl-Z. Consumes nothing. Raises 52 when `file` is closed.
bool atEndOfText(dos::File& file);

}  // namespace zebscan

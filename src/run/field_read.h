// Field read: the reading rule for the configuration file and the list
// files (archive list, contents listing, kill lists, scanner report).
//
// A field is the next item up to a comma or a line end. Starting at the
// current position of the file:
//  - spaces are skipped; the end of the text (no byte left, or Ctrl-Z)
//    before any other byte raises 62;
//  - a field that begins with a double quote is every byte up to the next
//    double quote (or the end of the text), carriage returns and line
//    feeds included, NULs dropped, taken unchanged. After the closing
//    quote spaces are skipped, then a comma or a carriage return (with a
//    line feed directly after it) is consumed; any other byte stays for
//    the next read;
//  - any other field runs up to the next comma or carriage return, or the
//    end of the text. The comma, or the carriage return with a line feed
//    directly after it, is consumed; a byte other than a line feed after
//    the carriage return stays for the next read. A line feed is dropped
//    and does not end the field; a carriage return that is the very next
//    byte after a dropped line feed is dropped too. NULs are dropped. The
//    result loses its leading spaces and tabs and its trailing spaces
//    (trailing tabs stay).
// A field has no length limit. A Ctrl-Z is never consumed, so every read
// after it raises 62 again.
#pragma once

#include <string>

#include "platform/dos/file.h"

namespace zebscan {

// Reads the next field of `file`, which is open for input. Raises 62 when
// the file holds no further field, 52 when `file` is closed. A read that
// raises 62 has consumed the spaces in front of the end.
std::string fieldRead(dos::File& file);

}  // namespace zebscan

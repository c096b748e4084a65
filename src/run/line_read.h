// Line read: the next whole line of a text file, for the two readers that
// look at lines rather than fields (the disk-usage listing and the verdict
// search in the scanner report).
//
// A line is every byte up to the next carriage return, blanks, commas and
// double quotes included. The carriage return is consumed, and a line feed
// directly after it with it; a line feed anywhere else stays in the line.
// NULs are dropped. The text ends where the data ends or at a Ctrl-Z,
// which is never consumed.
#pragma once

#include <string>

#include "platform/dos/file.h"

namespace zebscan {

// Reads the next line of `file`, which is open for input. Raises 62 when
// the file is at the end of its text before the read (a last line without
// a line end is still a line), 52 when `file` is closed.
std::string lineRead(dos::File& file);

}  // namespace zebscan

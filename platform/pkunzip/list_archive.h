// The listing command, "pkunzip -v[modifiers] ARCHIVE".
//
// Layout (docs/pkunzip.md gives an example):
//
//   heading line, empty line, column heading line,
//   rule line       "--------  --------  ..." (begins with six hyphens)
//   one entry line per entry, nine blank-separated columns:
//     1 Length   size in bytes, 0 for a directory
//     2 Method   "Stored", "Deflated", "BZip2", ... ("*" added: encrypted)
//     3 Size     compressed size in bytes
//     4 Ratio    space saved, "45%"
//     5 Date     "MM-DD-YY"
//     6 Time     "HH:MM"
//     7 CRC-32   eight hexadecimal digits
//     8 Attr     four letters: r (read-only) h (hidden) s (system), then
//                "D" for a directory or "-" for a file; "-" where unset
//     9 Name     to the end of the line, "/" between levels, a directory's
//                name ending in "/"; mapped as entry_name.h says
//   rule line, totals line.
//
// Columns 1 to 8 are single words; no line holds a comma, and no empty
// line stands between the rule lines, because the system reads this with
// a comma-separated field read and cuts entry lines at runs of blanks.
#pragma once

#include <string>
#include <string_view>

#include "platform/pkunzip/archive_source.h"
#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

// Order of the entry lines, from the letters after "-v": "n" by name,
// "s" by size, "d" by date, none in archive order; "r" reverses a sort by
// name, size or date (archive order stays as it is).
struct ListingOrder {
  enum class Key { kArchive, kName, kSize, kDate } key = Key::kArchive;
  bool reverse = false;
};

// Reads the modifier letters; false for a letter not in "ndsr".
bool parseListingOrder(std::string_view letters, ListingOrder& order);

// The entry line of one entry (without its line end).
std::string entryLine(const CentralEntry& entry, const std::string& listedName);

// Writes the listing from the central directory; returns the exit status
// (0, or 2 when the archive's directory cannot be read, after a line
// saying why).
int listArchive(const ArchiveArgument& archive, const ListingOrder& order, Output& out);

}  // namespace pkunzip

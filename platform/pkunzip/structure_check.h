// The structure check: each entry's local header against its central
// directory entry, and where every entry lies in the file.
//
// Every byte of a sound archive belongs to exactly one part: a local
// header, its data and data descriptor, the central directory, the end
// records. Entries that share bytes are the mark of the overlapping-entry
// "zip bomb" (a few kilobytes that claim gigabytes); they are found here
// from the headers alone, without expanding anything, so the verdict comes
// at once however much the entries claim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

struct EntrySpan {
  uint64_t dataStart = 0;         // first byte after the local header
  uint64_t dataEnd = 0;           // end of the compressed data
  uint64_t end = 0;               // end of the data descriptor, if any, else dataEnd
  bool localHeaderSound = false;  // header found and its data inside the archive
  bool overlaps = false;          // shares bytes with another entry
};

struct StructureReport {
  std::vector<EntrySpan> spans;  // one per central directory entry
  bool anyOverlap = false;
};

// Checks every local header (E07 missing or an extra block past its field,
// E08 name, E09 method or encryption, E24 other flags that change the
// reading, E10 CRC and sizes, E11 data past the directory, E18 data
// descriptor), overlaps between entries (E12), unexplained bytes (W01
// before the first entry, W06 between entries or before the directory),
// and record signatures where a reader could take a record from (E25) and
// a zip64 locator apart from its record (W09), stray_records.h.
//
// With readLayout (zip_layout.h) this is the whole structure check of an
// archive, over any ArchiveFile (a descriptor read with pread): the
// reader of ZIPs found inside an upload can use the same rules.
StructureReport checkStructure(const ArchiveFile& file, const Layout& layout,
                               const std::string& archiveName, std::vector<Problem>& problems);

}  // namespace pkunzip

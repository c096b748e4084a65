// What the extraction does with each entry, decided once for the test and
// the extraction alike.
//
// The test reports every entry that the extraction would not write
// faithfully, so that an archive the test calls intact is extracted whole
// and every byte of it reaches the virus scan: an encrypted entry, a
// method that cannot be expanded, an entry past the expansion limits, a
// file where a directory is needed, a name the host cannot create, or a
// directory entry that carries data. Two files that land on one path are
// both written: the earlier under a free name beside the later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pkunzip/entry_name.h"
#include "platform/pkunzip/extraction_limits.h"
#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

struct EntryFacts {
  std::string rawName;     // the entry's name (CentralEntry::name)
  std::string headerName;  // the name bytes of its header
  bool directory = false;  // by its name or its MS-DOS attribute
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  bool encrypted = false;
};

struct EntryPlan {
  EntryPath path;
  bool write = true;   // the extraction writes this entry (file or directory)
  bool expand = true;  // its data may be expanded (tested); for a directory,
                       // that the stored bytes give nothing
};

// The facts the plan needs of each directory entry, in order.
std::vector<EntryFacts> entryFacts(const std::vector<CentralEntry>& entries);

// Plans every entry, in archive order, and adds a problem for each one
// not written faithfully: W03 encrypted, E17 method, W04 limit, W05 a file
// where a directory is needed, W07 directory with data, W08 name too long.
// A directory entry is held to the same: a method that cannot be read is
// E17, encrypted bytes W03; any other bytes it stores, or a CRC-32 other
// than that of no data, are left to the data test, which must find that
// they expand to nothing.
std::vector<EntryPlan> planEntries(const std::vector<EntryFacts>& entries,
                                   const ExtractionLimits& limits, std::vector<Problem>& problems);

// W10 for every entry that has the name of an earlier one: the same
// header bytes, the same name (its Unicode Path field's), or the same
// path once mapped (entry_name.h: "a\\b" and "a/b", "./x" and "x"). Which
// of two such entries a reader extracts is not fixed. Two names that only
// the 8-character rule makes one are distinct files for every other reader
// and are both written (planEntries); they are not reported.
void findDuplicateNames(const std::vector<EntryFacts>& entries, const std::vector<EntryPlan>& plans,
                        std::vector<Problem>& problems);

}  // namespace pkunzip

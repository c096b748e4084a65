// Expanding one entry's data and checking it against the central
// directory: CRC-32, size, and that the compressed stream ends exactly
// where the entry's compressed size says.
//
// The compressed bytes are read with positional reads of the archive's
// one descriptor, from the end of the local header on, and handed to the
// method's expander (methods/registry.h). In every case the output stops
// at the declared size, so an entry that lies about its size cannot
// expand without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

struct ExpectedData {
  uint16_t method = 0;
  uint16_t flags = 0;  // general-purpose bit flag
  uint32_t crc = 0;
  uint64_t dataStart = 0;  // file offset of the compressed data
  uint64_t compressedSize = 0;
  uint64_t size = 0;
};

struct DataFault {
  Code code;  // E13, E14, E15, E16, E17 or E20
  std::string text;
};

// Receives each piece of expanded data; returns false to stop (a write
// that failed).
using DataSink = std::function<bool(const unsigned char* data, size_t length)>;

struct DataResult {
  std::vector<DataFault> faults;  // empty for a sound entry
  uint64_t produced = 0;          // bytes handed to the sink
  bool sinkStopped = false;
};

// Expands the entry described by `expected` from `file`, handing the data
// to `sink` (none: test only). Safe to call from several threads at once.
DataResult expandEntry(const ArchiveFile& file, const ExpectedData& expected, const DataSink& sink);

}  // namespace pkunzip

// Expanding one entry's data and checking it against the central
// directory: CRC-32, size, and that the compressed stream ends exactly
// where the entry's compressed size says.
//
// Deflated and stored entries are read raw through the ZIP library and
// inflated with zlib here, because the library stops at the end of the
// deflate stream without saying whether bytes were left over (data hidden
// after the stream) and checks the size only at the very end. Other
// methods the library supports are expanded by the library itself, which
// checks their CRC. In every case the output stops at the declared size,
// so an entry that lies about its size cannot expand without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zip.h>

#include "report.h"

namespace pkunzip {

struct ExpectedData {
  uint64_t index = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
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

// Expands entry `expected.index` of `archive`, handing the data to `sink`
// (none: test only).
DataResult expandEntry(zip_t* archive, const ExpectedData& expected, const DataSink& sink);

}  // namespace pkunzip

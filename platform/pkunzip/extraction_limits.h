// Limits on what an extraction may expand, against archives built to fill
// the disk ("zip bombs"), and the settings that change them.
//
// ZEBSCAN_PKUNZIP_MAX_TOTAL       bytes all extracted entries may add up
//                                 to (default 4G); suffixes K, M, G, T
// ZEBSCAN_PKUNZIP_MAX_RATIO       largest size / compressed size of one
//                                 entry (default 2000, above what deflate
//                                 can reach, about 1030, so that only
//                                 bzip2 bombs meet it; 0 turns it off)
// ZEBSCAN_PKUNZIP_RATIO_MIN_SIZE  the ratio counts only for entries of at
//                                 least this size (default 1M)
// ZEBSCAN_PKUNZIP_THREADS         worker threads for test and extraction
//                                 (default: the processors, at most 8)
// A value that cannot be read leaves the default in force.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pkunzip {

struct ExtractionLimits {
  uint64_t maxTotal = uint64_t{4} << 30;
  uint64_t maxRatio = 2000;
  uint64_t ratioMinSize = uint64_t{1} << 20;

  static ExtractionLimits fromEnvironment();
};

// Why an entry of `size` bytes stored in `compressedSize` bytes may not be
// expanded when `total` bytes are already accounted for; nothing when it
// may. The caller adds `size` to `total` for an accepted entry.
std::optional<std::string> limitExceeded(const ExtractionLimits& limits, uint64_t size,
                                         uint64_t compressedSize, uint64_t total);

// Reads "4G", "300M", "1000" and the like; nothing for a malformed text.
std::optional<uint64_t> parseAmount(std::string_view text);

// The number of worker threads: ZEBSCAN_PKUNZIP_THREADS, or the
// processors, at most 8.
unsigned workerThreads();

}  // namespace pkunzip

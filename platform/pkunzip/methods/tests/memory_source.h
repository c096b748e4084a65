// An expander's compressed source over bytes in memory, handing them out
// at most `piece` bytes at a time, so that reads can straddle the
// reader's refills. The bytes must outlive the source.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/pkunzip/methods/expander.h"

namespace pkunzip::testing {

inline CompressedSource memorySource(const std::vector<unsigned char>& data,
                                     size_t piece = std::numeric_limits<size_t>::max()) {
  return [&data, piece, at = size_t{0}](unsigned char* buffer, size_t capacity) mutable {
    const size_t n = std::min({piece, capacity, data.size() - at});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
    at += n;
    return n;
  };
}

}  // namespace pkunzip::testing

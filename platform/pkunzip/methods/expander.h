// The common shape of every compression method's expander.
//
// An expander pulls an entry's compressed bytes from a source, hands the
// expanded bytes to a sink in pieces, and stops at the first of: the end
// of its stream (a method with an end mark), the entry's declared size
// (a method without one), a data error, or a sink that refuses more. It
// holds bounded memory whatever the input says, and never reads outside
// its own buffers: a damaged stream ends in kDataError, never in a crash
// or a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pkunzip {

// Fills `buffer` with up to `capacity` compressed bytes; returns how many
// it gave, 0 once the entry's compressed data is exhausted.
using CompressedSource = std::function<size_t(unsigned char* buffer, size_t capacity)>;

// Takes one piece of expanded data; returns false to stop the expansion.
using ExpandedSink = std::function<bool(const unsigned char* data, size_t length)>;

enum class ExpandStatus {
  kDone,       // the stream ended, or the declared size was produced
  kDataError,  // the compressed data is damaged or cut short
  kStopped,    // the sink refused more
  // A valid stream in a variant of the method that nothing here decodes
  // (LZMA with lc + lp above 4).
  kUnsupported,
};

struct ExpandResult {
  ExpandStatus status = ExpandStatus::kDone;
  std::string why;  // for kDataError and kUnsupported: what was wrong, in a few words
  // Whether compressed bytes were left in the source after the stream's
  // end (beyond the padding of its last byte).
  bool inputLeft = false;
};

// What an expander knows of its entry beyond the data.
struct ExpandRequest {
  uint16_t method = 0;  // the ZIP method number
  uint16_t flags = 0;   // general-purpose bit flag
  uint64_t size = 0;    // declared uncompressed size
  uint64_t compressedSize = 0;
};

using Expander = std::function<ExpandResult(
    const ExpandRequest& request, const CompressedSource& source, const ExpandedSink& sink)>;

}  // namespace pkunzip

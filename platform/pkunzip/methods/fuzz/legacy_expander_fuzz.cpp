// libFuzzer target for one PKZIP 1.x expander, chosen when it is built
// (FUZZ_EXPANDER: expandShrink, expandReduce or expandImplode). The first
// five bytes are the request: two of general-purpose flags (the low two
// bits of the first also pick Reduce's factor), three of declared size;
// the rest is the compressed stream. An expansion must stay within the
// declared size, reach it exactly when it reports kDone, and explain a
// data error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pkunzip/methods/implode.h"
#include "platform/pkunzip/methods/reduce.h"
#include "platform/pkunzip/methods/shrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  pkunzip::ExpandRequest request;
  request.flags = static_cast<uint16_t>(data[0] | data[1] << 8);
  request.method = static_cast<uint16_t>(2 + (data[0] & 3));
  request.size = uint64_t{data[2]} | uint64_t{data[3]} << 8 | uint64_t{data[4] & 0x0fu} << 16;
  request.compressedSize = size - 5;

  const uint8_t* stream = data + 5;
  size_t left = size - 5;
  pkunzip::CompressedSource source = [&](unsigned char* buffer, size_t capacity) {
    // Uneven pieces, so that refills fall everywhere.
    size_t n = std::min({left, capacity, size_t{1} + (left % 7) * 100});
    std::memcpy(buffer, stream, n);
    stream += n;
    left -= n;
    return n;
  };
  uint64_t produced = 0;
  pkunzip::ExpandedSink sink = [&](const unsigned char*, size_t length) {
    produced += length;
    if (produced > request.size) std::abort();
    return true;
  };
  if (FUZZ_EXPANDER == pkunzip::expandShrink) request.method = 1;
  if (FUZZ_EXPANDER == pkunzip::expandImplode) request.method = 6;
  const pkunzip::ExpandResult result = FUZZ_EXPANDER(request, source, sink);
  if (result.status == pkunzip::ExpandStatus::kDone && produced != request.size) std::abort();
  if (result.status == pkunzip::ExpandStatus::kDataError && result.why.empty()) std::abort();
  return 0;
}

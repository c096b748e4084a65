#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/stream_buffers.h"

namespace pkunzip {

ExpandResult expandStored(const ExpandRequest&, const CompressedSource& source,
                          const ExpandedSink& sink) {
  unsigned char* in = streamInput();
  for (;;) {
    const size_t got = source(in, kStreamInputBytes);
    if (got == 0) return {};
    if (!sink(in, got)) return {ExpandStatus::kStopped, {}, false};
  }
}

}  // namespace pkunzip

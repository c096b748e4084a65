#include <zlib.h>

#include <memory>

#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/stream_buffers.h"

namespace pkunzip {

ExpandResult expandDeflate(const ExpandRequest&, const CompressedSource& source,
                           const ExpandedSink& sink) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return dataError("cannot start the inflater");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  unsigned char* in = streamInput();
  unsigned char* out = streamOutput();
  bool inputEnded = false;
  for (;;) {
    if (z.avail_in == 0 && !inputEnded) {
      const size_t got = source(in, kStreamInputBytes);
      inputEnded = got == 0;
      z.next_in = in;
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(kStreamOutputBytes);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t made = kStreamOutputBytes - z.avail_out;
    if (made > 0 && !sink(out, made)) return {ExpandStatus::kStopped, {}, false};
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && inputEnded) {
      return dataError("compressed data ends before the end of its stream");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return dataError(std::string("compressed data damaged: ") +
                       (z.msg != nullptr ? z.msg : "inflate error"));
    }
  }
  return streamEnded(z.avail_in, source, in, kStreamInputBytes);
}

}  // namespace pkunzip

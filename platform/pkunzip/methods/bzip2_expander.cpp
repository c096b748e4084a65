#include <bzlib.h>

#include <memory>

#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/stream_buffers.h"

namespace pkunzip {

namespace {

std::string bzip2Error(int rc) {
  switch (rc) {
    case BZ_DATA_ERROR:
      return "compressed data damaged: bzip2 data error";
    case BZ_DATA_ERROR_MAGIC:
      return "compressed data damaged: no bzip2 stream header";
    case BZ_MEM_ERROR:
      return "not enough memory for the bzip2 stream";
    default:
      return "compressed data damaged: bzip2 error " + std::to_string(rc);
  }
}

}  // namespace

ExpandResult expandBzip2(const ExpandRequest&, const CompressedSource& source,
                         const ExpandedSink& sink) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return dataError("cannot start bzip2");
  std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bz, BZ2_bzDecompressEnd);
  unsigned char* in = streamInput();
  unsigned char* out = streamOutput();
  bool inputEnded = false;
  for (;;) {
    if (bz.avail_in == 0 && !inputEnded) {
      const size_t got = source(in, kStreamInputBytes);
      inputEnded = got == 0;
      bz.next_in = reinterpret_cast<char*>(in);
      bz.avail_in = static_cast<unsigned>(got);
    }
    bz.next_out = reinterpret_cast<char*>(out);
    bz.avail_out = static_cast<unsigned>(kStreamOutputBytes);
    const int rc = BZ2_bzDecompress(&bz);
    const size_t made = kStreamOutputBytes - bz.avail_out;
    if (made > 0 && !sink(out, made)) return {ExpandStatus::kStopped, {}, false};
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) return dataError(bzip2Error(rc));
    if (made == 0 && bz.avail_in == 0 && inputEnded) {
      return dataError("compressed data ends before the end of its stream");
    }
  }
  return streamEnded(bz.avail_in, source, in, kStreamInputBytes);
}

}  // namespace pkunzip

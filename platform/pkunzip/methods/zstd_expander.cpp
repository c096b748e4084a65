#include <zstd.h>

#include <memory>

#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/stream_buffers.h"

namespace pkunzip {

namespace {

struct ContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// log2 of kMaxWindowBytes: a frame asking for a larger window is refused
// rather than allocated.
constexpr int kMaxWindowLog = 28;
static_assert((uint64_t{1} << kMaxWindowLog) == kMaxWindowBytes);

}  // namespace

// An entry may hold several frames one after the other, as the zstd tool
// writes them when it appends; all of them are the entry's data.
ExpandResult expandZstd(const ExpandRequest&, const CompressedSource& source,
                        const ExpandedSink& sink) {
  std::unique_ptr<ZSTD_DCtx, ContextFree> context(ZSTD_createDCtx());
  if (!context) return dataError("cannot start the Zstandard decoder");
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kMaxWindowLog);
  unsigned char* in = streamInput();
  unsigned char* out = streamOutput();
  ZSTD_inBuffer input{in, 0, 0};
  size_t pending = 1;  // nonzero while inside a frame
  bool outputFull = false;
  for (;;) {
    // A full output buffer may leave more inside the decoder: ask again
    // before reading on.
    if (input.pos == input.size && !outputFull) {
      const size_t got = source(in, kStreamInputBytes);
      if (got == 0) {
        if (pending == 0) return {};
        return dataError("compressed data ends before the end of its stream");
      }
      input = {in, got, 0};
    }
    ZSTD_outBuffer output{out, kStreamOutputBytes, 0};
    pending = ZSTD_decompressStream(context.get(), &output, &input);
    if (ZSTD_isError(pending)) {
      return dataError(std::string("compressed data damaged: ") + ZSTD_getErrorName(pending));
    }
    if (output.pos > 0 && !sink(out, output.pos)) return {ExpandStatus::kStopped, {}, false};
    outputFull = output.pos == output.size;
  }
}

}  // namespace pkunzip

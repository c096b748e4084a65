#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/pkunzip/methods/library_expanders.h"
#include "platform/pkunzip/methods/stream_buffers.h"

namespace pkunzip {

namespace {

constexpr uint16_t kEndMarkFlag = 0x0002;  // general-purpose bit 1 for method 14
// Version (2 bytes), properties size (2), the five property bytes.
constexpr size_t kPropertyBytes = 5;
constexpr size_t kLzmaHeaderBytes = 4 + kPropertyBytes;

std::string lzmaError(lzma_ret rc) {
  switch (rc) {
    case LZMA_DATA_ERROR:
      return "compressed data damaged: LZMA data error";
    case LZMA_FORMAT_ERROR:
      return "compressed data damaged: not an xz stream";
    case LZMA_OPTIONS_ERROR:
      return "compressed data damaged: unsupported LZMA options";
    case LZMA_MEM_ERROR:
      return "not enough memory for the LZMA stream";
    case LZMA_MEMLIMIT_ERROR:
      return "the stream needs more memory than allowed";
    case LZMA_BUF_ERROR:
      return "compressed data ends before the end of its stream";
    default:
      return "compressed data damaged: liblzma error " + std::to_string(static_cast<int>(rc));
  }
}

struct StreamEnd {
  void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

// Runs an initialised decoder over the rest of the source; `in` holds
// `buffered` bytes already read.
ExpandResult runDecoder(lzma_stream& stream, unsigned char* in, size_t buffered,
                        const CompressedSource& source, const ExpandedSink& sink) {
  std::unique_ptr<lzma_stream, StreamEnd> guard(&stream);
  unsigned char* out = streamOutput();
  bool inputEnded = false;
  stream.next_in = in;
  stream.avail_in = buffered;
  for (;;) {
    if (stream.avail_in == 0 && !inputEnded) {
      const size_t got = source(in, kStreamInputBytes);
      inputEnded = got == 0;
      stream.next_in = in;
      stream.avail_in = got;
    }
    stream.next_out = out;
    stream.avail_out = kStreamOutputBytes;
    const lzma_ret rc = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
    const size_t made = kStreamOutputBytes - stream.avail_out;
    if (made > 0 && !sink(out, made)) return {ExpandStatus::kStopped, {}, false};
    if (rc == LZMA_STREAM_END) break;
    if (rc != LZMA_OK) return dataError(lzmaError(rc));
  }
  return streamEnded(stream.avail_in, source, in, kStreamInputBytes);
}

}  // namespace

ExpandResult expandLzma(const ExpandRequest& request, const CompressedSource& source,
                        const ExpandedSink& sink) {
  unsigned char* in = streamInput();
  size_t have = 0;
  while (have < kLzmaHeaderBytes) {
    const size_t got = source(in + have, kStreamInputBytes - have);
    if (got == 0) return dataError("compressed data ends inside the LZMA header");
    have += got;
  }
  const size_t propertiesSize = in[2] | (in[3] << 8);
  if (propertiesSize != kPropertyBytes) {
    return dataError("LZMA header gives " + std::to_string(propertiesSize) +
                     " property bytes, not 5");
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, in + 4, propertiesSize) != LZMA_OK) {
    return dataError("compressed data damaged: LZMA properties not valid");
  }
  std::unique_ptr<lzma_options_lzma, void (*)(void*)> options(
      static_cast<lzma_options_lzma*>(filters[0].options), std::free);
  // No distance reaches before the entry's first byte, so a dictionary
  // larger than the entry is never needed.
  const uint64_t needed = request.size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : request.size;
  if (options->dict_size > needed) options->dict_size = static_cast<uint32_t>(needed);
  if (options->dict_size > kMaxWindowBytes) {
    return dataError("LZMA dictionary of " + std::to_string(options->dict_size) +
                     " bytes is larger than allowed");
  }
  // With the end mark the stream says where it ends, and a wrong declared
  // size is found by the size check; without it the declared size ends it.
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  const bool endMark = (request.flags & kEndMarkFlag) != 0;
  const uint64_t size = endMark ? LZMA_VLI_UNKNOWN : request.size;
  options->ext_size_low = static_cast<uint32_t>(size);
  options->ext_size_high = static_cast<uint32_t>(size >> 32);
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_raw_decoder(&stream, filters);
  if (rc != LZMA_OK) return dataError(lzmaError(rc));
  return runDecoder(stream, in + kLzmaHeaderBytes, have - kLzmaHeaderBytes, source, sink);
}

ExpandResult expandXz(const ExpandRequest&, const CompressedSource& source,
                      const ExpandedSink& sink) {
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_stream_decoder(&stream, kMaxWindowBytes, 0);
  if (rc != LZMA_OK) return dataError(lzmaError(rc));
  return runDecoder(stream, streamInput(), 0, source, sink);
}

}  // namespace pkunzip

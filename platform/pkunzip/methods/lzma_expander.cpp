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
// `buffered` bytes already read. `last` is the decoder's last answer.
ExpandResult runDecoder(lzma_stream& stream, unsigned char* in, size_t buffered,
                        const CompressedSource& source, const ExpandedSink& sink, lzma_ret& last) {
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
    const lzma_ret rc = last = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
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
  // 7-Zip writes valid streams with lc + lp up to 12; liblzma, in its raw
  // and .lzma decoders alike, takes at most LZMA_LCLP_MAX (4).
  if (const unsigned lclppb = in[4]; lclppb < 9 * 5 * 5) {
    const unsigned lc = lclppb % 9, lp = lclppb / 9 % 5;
    if (lc + lp > LZMA_LCLP_MAX) {
      return {ExpandStatus::kUnsupported,
              "LZMA with lc=" + std::to_string(lc) + " and lp=" + std::to_string(lp) +
                  " (lc + lp above 4), which liblzma does not decode",
              false};
    }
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
  // Bit 1 says whether the stream ends in an end mark, and a reader that
  // trusts it stops there or at the declared size: the stream must do what
  // the bit says. With the mark the stream says where it ends (a wrong
  // declared size is found by the size check); without it the declared
  // size ends it, and liblzma refuses a mark or more symbols after it.
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  options->ext_flags = 0;
  const bool endMark = (request.flags & kEndMarkFlag) != 0;
  const uint64_t size = endMark ? LZMA_VLI_UNKNOWN : request.size;
  options->ext_size_low = static_cast<uint32_t>(size);
  options->ext_size_high = static_cast<uint32_t>(size >> 32);
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_raw_decoder(&stream, filters);
  if (rc != LZMA_OK) return dataError(lzmaError(rc));

  // Output is counted so that a stream that goes on past the declared size
  // (no end mark where bit 1 promises one) is told apart.
  uint64_t produced = 0;
  bool overran = false;
  const ExpandedSink counted = [&](const unsigned char* data, size_t length) {
    if (endMark && length > request.size - produced) {
      overran = true;
      const size_t fits = static_cast<size_t>(request.size - produced);
      produced += fits;
      if (fits > 0) sink(data, fits);
      return false;
    }
    produced += length;
    return sink(data, length);
  };
  lzma_ret last = LZMA_OK;
  ExpandResult result =
      runDecoder(stream, in + kLzmaHeaderBytes, have - kLzmaHeaderBytes, source, counted, last);
  const std::string declared = std::to_string(request.size) + " bytes";
  if (overran) {
    return dataError("LZMA stream goes on past the declared " + declared +
                     " with no end mark, though general-purpose bit 1 says it ends with one");
  }
  if (result.status == ExpandStatus::kDataError && produced == request.size) {
    if (endMark && last == LZMA_BUF_ERROR) {
      return dataError("LZMA stream ends without the end mark general-purpose bit 1 announces");
    }
    if (!endMark && last == LZMA_DATA_ERROR) {
      return {ExpandStatus::kDone,
              "LZMA stream goes on after the declared " + declared +
                  " (an end mark or more data, though general-purpose bit 1 says it ends there)",
              true};
    }
  }
  return result;
}

ExpandResult expandXz(const ExpandRequest&, const CompressedSource& source,
                      const ExpandedSink& sink) {
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_stream_decoder(&stream, kMaxWindowBytes, 0);
  if (rc != LZMA_OK) return dataError(lzmaError(rc));
  lzma_ret last = LZMA_OK;
  return runDecoder(stream, streamInput(), 0, source, sink, last);
}

}  // namespace pkunzip

// gzip, bzip2, xz and LZMA-alone streams, each expanded through its own
// library: zlib, libbz2, liblzma. Every member of a gzip file and every
// stream of a bzip2 or xz file is expanded (as gzip -d, bzip2 -d and
// xz -d do), so that nothing after the first one goes unscanned.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/scan/stream_expand.h"

namespace scan {
namespace {

constexpr std::size_t kPiece = 1u << 17;
// What liblzma may allocate for one stream: xz -9 needs 65 MiB to expand.
constexpr std::uint64_t kLzmaMemoryLimit = 256u << 20;

bool startsWith(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

bool allZero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// How a stream that ended at `at` of `stream` ends: damage for bytes after
// it in a file that is the stream (zero padding excepted, which the tools
// accept), its end otherwise.
ExpandOutcome ended(std::string_view stream, std::size_t at, Trailing trailing) {
  if (trailing == Trailing::kDamage && !allZero(stream.substr(at))) {
    return ExpandOutcome::damaged("bytes follow the end of the stream");
  }
  ExpandOutcome outcome = ExpandOutcome::done();
  outcome.consumed = trailing == Trailing::kDamage ? stream.size() : at;
  return outcome;
}

const char* lzmaReason(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "it needs more memory than 256 MiB to expand";
    case LZMA_FORMAT_ERROR:
      return "not a stream of its format";
    case LZMA_OPTIONS_ERROR:
      return "it uses a filter or setting that cannot be read";
    case LZMA_DATA_ERROR:
      return "the data is damaged";
    case LZMA_BUF_ERROR:
      return "the stream is cut short";
    default:
      return "liblzma cannot expand it";
  }
}

// Runs `decoder` (set up on `raw`) over the whole of `stream`.
ExpandOutcome runLzma(lzma_stream& raw, lzma_ret setup, std::string_view stream,
                      const ExpandedSink& sink, Trailing trailing) {
  const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owner(&raw, lzma_end);
  if (setup != LZMA_OK) return ExpandOutcome::damaged(lzmaReason(setup));
  std::vector<char> piece(kPiece);
  raw.next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  raw.avail_in = stream.size();
  for (;;) {
    raw.next_out = reinterpret_cast<std::uint8_t*>(piece.data());
    raw.avail_out = piece.size();
    const lzma_ret rc = lzma_code(&raw, LZMA_FINISH);
    const std::size_t produced = piece.size() - raw.avail_out;
    if (produced > 0 && !sink(piece.data(), produced)) return ExpandOutcome::stopped();
    if (rc == LZMA_STREAM_END) break;
    if (rc != LZMA_OK) return ExpandOutcome::damaged(lzmaReason(rc));
  }
  return ended(stream, stream.size() - raw.avail_in, trailing);
}

}  // namespace

ExpandOutcome expandGzip(std::string_view stream, const ExpandedSink& sink, Trailing trailing) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return ExpandOutcome::damaged("out of memory");
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> owner(&z, inflateEnd);
  std::vector<char> piece(kPiece);
  std::size_t at = 0;
  for (;;) {
    int rc = Z_OK;
    while (rc == Z_OK) {
      const std::size_t give = std::min<std::size_t>(stream.size() - at, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at));
      z.avail_in = static_cast<uInt>(give);
      z.next_out = reinterpret_cast<Bytef*>(piece.data());
      z.avail_out = static_cast<uInt>(piece.size());
      rc = inflate(&z, Z_NO_FLUSH);
      at += give - z.avail_in;
      const std::size_t produced = piece.size() - z.avail_out;
      if (produced > 0 && !sink(piece.data(), produced)) return ExpandOutcome::stopped();
    }
    // Z_BUF_ERROR: no progress, all the input used up within the member.
    if (rc == Z_BUF_ERROR) return ExpandOutcome::damaged("the stream is cut short");
    if (rc != Z_STREAM_END) {
      return ExpandOutcome::damaged(z.msg != nullptr ? z.msg : "the data is damaged");
    }
    // Another member follows, or the stream ends.
    if (!startsWith(stream.substr(at), "\x1F\x8B")) return ended(stream, at, trailing);
    if (inflateReset(&z) != Z_OK) return ExpandOutcome::damaged("out of memory");
  }
}

ExpandOutcome expandBzip2(std::string_view stream, const ExpandedSink& sink, Trailing trailing) {
  std::vector<char> piece(kPiece);
  std::size_t at = 0;
  do {
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return ExpandOutcome::damaged("out of memory");
    const std::unique_ptr<bz_stream, decltype(&BZ2_bzDecompressEnd)> owner(&bz,
                                                                           BZ2_bzDecompressEnd);
    int rc = BZ_OK;
    while (rc == BZ_OK) {
      const std::size_t give = std::min<std::size_t>(stream.size() - at, 1u << 30);
      bz.next_in = const_cast<char*>(stream.data() + at);
      bz.avail_in = static_cast<unsigned int>(give);
      bz.next_out = piece.data();
      bz.avail_out = static_cast<unsigned int>(piece.size());
      rc = BZ2_bzDecompress(&bz);
      const std::size_t produced = piece.size() - bz.avail_out;
      at += give - bz.avail_in;
      if (produced > 0 && !sink(piece.data(), produced)) return ExpandOutcome::stopped();
      if (rc == BZ_OK && at == stream.size() && produced == 0) {
        return ExpandOutcome::damaged("the stream is cut short");
      }
    }
    if (rc != BZ_STREAM_END) return ExpandOutcome::damaged("the data is damaged");
  } while (startsWith(stream.substr(at), "BZh"));
  return ended(stream, at, trailing);
}

ExpandOutcome expandXz(std::string_view stream, const ExpandedSink& sink, Trailing trailing) {
  lzma_stream raw = LZMA_STREAM_INIT;
  // Concatenated streams and stream padding, as xz -d reads them; in a
  // stream found inside another file only the one stream.
  const std::uint32_t flags = trailing == Trailing::kDamage ? LZMA_CONCATENATED : 0;
  return runLzma(raw, lzma_stream_decoder(&raw, kLzmaMemoryLimit, flags), stream, sink, trailing);
}

ExpandOutcome expandLzmaAlone(std::string_view stream, const ExpandedSink& sink) {
  lzma_stream raw = LZMA_STREAM_INIT;
  return runLzma(raw, lzma_alone_decoder(&raw, kLzmaMemoryLimit), stream, sink, Trailing::kDamage);
}

bool looksLikeLzmaAlone(std::string_view head) {
  if (head.size() < 13) return false;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
  if (byte(0) >= 9 * 5 * 5) return false;
  const std::uint32_t dictionary = static_cast<std::uint32_t>(byte(1)) | byte(2) << 8 |
                                   byte(3) << 16 | static_cast<std::uint32_t>(byte(4)) << 24;
  bool written = false;
  for (int n = 12; n <= 30 && !written; ++n) {
    written = dictionary == (1u << n) || dictionary == (1u << n) + (1u << (n - 1));
  }
  if (!written) return false;
  std::uint64_t size = 0;
  for (std::size_t i = 13; i-- > 5;) size = size << 8 | byte(i);
  return size == UINT64_MAX || size < (std::uint64_t{1} << 48);
}

}  // namespace scan

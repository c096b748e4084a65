#include "platform/scan/stream_expand.h"

#include <lz4.h>
#include <lz4frame.h>
#include <lzlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace scan {
namespace {

// Expanded bytes go to the sink in pieces of this size.
constexpr std::size_t kPiece = 1u << 17;

bool startsWith(std::string_view head, std::string_view magic) {
  return head.size() >= magic.size() && head.substr(0, magic.size()) == magic;
}

std::uint32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

constexpr std::uint32_t kLz4FrameMagic = 0x184D2204, kLz4LegacyMagic = 0x184C2102;

// A Zstandard skippable frame: magic 0x184D2A50 to 0x184D2A5F.
bool skippableFrame(std::string_view head) {
  return head.size() >= 4 && (le32(head.data()) & 0xFFFFFFF0u) == 0x184D2A50u;
}

ExpandOutcome expandZstandard(std::string_view stream, const ExpandedSink& sink) {
  const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                     ZSTD_freeDCtx);
  if (!context) return ExpandOutcome::damaged("out of memory");
  std::vector<char> piece(kPiece);
  ZSTD_inBuffer in{stream.data(), stream.size(), 0};
  std::size_t pending = 0;  // not 0 while a frame is unfinished
  for (;;) {
    ZSTD_outBuffer out{piece.data(), piece.size(), 0};
    pending = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(pending)) return ExpandOutcome::damaged(ZSTD_getErrorName(pending));
    if (out.pos > 0 && !sink(piece.data(), out.pos)) return ExpandOutcome::stopped();
    // With the input used up and room left over, nothing more is held back.
    if (in.pos == in.size && out.pos < out.size) break;
  }
  if (pending != 0) return ExpandOutcome::damaged("the stream is cut short");
  return ExpandOutcome::done();
}

ExpandOutcome expandLz4Frame(std::string_view stream, const ExpandedSink& sink) {
  LZ4F_dctx* raw = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) {
    return ExpandOutcome::damaged("out of memory");
  }
  const std::unique_ptr<LZ4F_dctx, decltype(&LZ4F_freeDecompressionContext)> context(
      raw, LZ4F_freeDecompressionContext);
  std::vector<char> piece(kPiece);
  std::size_t at = 0, pending = 1;  // not 0 while a frame is unfinished
  for (;;) {
    std::size_t produced = piece.size(), used = stream.size() - at;
    const std::size_t hint =
        LZ4F_decompress(context.get(), piece.data(), &produced, stream.data() + at, &used, nullptr);
    if (LZ4F_isError(hint)) return ExpandOutcome::damaged(LZ4F_getErrorName(hint));
    // A call that neither takes nor gives asks for the next frame's header.
    if (used > 0 || produced > 0) pending = hint;
    at += used;
    if (produced > 0 && !sink(piece.data(), produced)) return ExpandOutcome::stopped();
    if (at == stream.size() && produced == 0) break;
  }
  if (pending != 0) return ExpandOutcome::damaged("the stream is cut short");
  return ExpandOutcome::done();
}

// The legacy LZ4 format (lz4 -l): after the magic, blocks of a 32-bit
// compressed size and the LZ4 block, each expanding to at most 8 MiB, to
// the end of the file; another legacy magic starts the next stream.
ExpandOutcome expandLz4Legacy(std::string_view stream, const ExpandedSink& sink) {
  constexpr int kMostExpanded = 8 << 20;
  std::vector<char> block(kMostExpanded);
  std::size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < 4) return ExpandOutcome::damaged("the stream is cut short");
    const std::uint32_t word = le32(stream.data() + at);
    at += 4;
    if (word == kLz4LegacyMagic) continue;
    if (word > static_cast<std::uint32_t>(LZ4_compressBound(kMostExpanded)) ||
        word > stream.size() - at) {
      return ExpandOutcome::damaged("a block is damaged or cut short");
    }
    const int got = LZ4_decompress_safe(stream.data() + at, block.data(), static_cast<int>(word),
                                        kMostExpanded);
    if (got < 0) return ExpandOutcome::damaged("a block is damaged");
    at += word;
    if (got > 0 && !sink(block.data(), static_cast<std::size_t>(got))) {
      return ExpandOutcome::stopped();
    }
  }
  return ExpandOutcome::done();
}

ExpandOutcome expandLzip(std::string_view stream, const ExpandedSink& sink) {
  const std::unique_ptr<LZ_Decoder, decltype(&LZ_decompress_close)> decoder(LZ_decompress_open(),
                                                                            LZ_decompress_close);
  if (!decoder || LZ_decompress_errno(decoder.get()) != LZ_ok) {
    return ExpandOutcome::damaged("out of memory");
  }
  const auto failed = [&] {
    return ExpandOutcome::damaged(LZ_strerror(LZ_decompress_errno(decoder.get())));
  };
  std::vector<char> piece(kPiece);
  std::size_t at = 0;
  bool finishing = false;
  for (;;) {
    std::size_t give = 0;
    if (!finishing) {
      const int room = LZ_decompress_write_size(decoder.get());
      if (room < 0) return failed();
      give = std::min<std::size_t>(static_cast<std::size_t>(room), stream.size() - at);
      if (give > 0) {
        const int taken = LZ_decompress_write(
            decoder.get(), reinterpret_cast<const std::uint8_t*>(stream.data() + at),
            static_cast<int>(give));
        if (taken < 0) return failed();
        at += static_cast<std::size_t>(taken);
      }
      if (at == stream.size()) {
        if (LZ_decompress_finish(decoder.get()) < 0) return failed();
        finishing = true;
      }
    }
    const int got = LZ_decompress_read(decoder.get(), reinterpret_cast<std::uint8_t*>(piece.data()),
                                       static_cast<int>(piece.size()));
    if (got < 0) return failed();
    if (got > 0 && !sink(piece.data(), static_cast<std::size_t>(got))) {
      return ExpandOutcome::stopped();
    }
    // A decoder that neither takes nor gives would never end.
    if (!finishing && give == 0 && got == 0) return ExpandOutcome::damaged("lzlib is stuck");
    if (finishing && got == 0) {
      if (LZ_decompress_finished(decoder.get()) == 1) break;
      // Finished input that yields nothing more and is not a whole member.
      if (LZ_decompress_errno(decoder.get()) != LZ_ok) return failed();
      return ExpandOutcome::damaged("the stream is cut short");
    }
  }
  if (LZ_decompress_errno(decoder.get()) != LZ_ok) return failed();
  return ExpandOutcome::done();
}

}  // namespace

StreamFormat streamFormatOf(std::string_view head) {
  if (startsWith(head, "\x1F\x8B\x08")) return StreamFormat::kGzip;
  if (startsWith(head, "BZh") && head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
      (head.substr(4, 6) == "1AY&SY" || head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90")) {
    return StreamFormat::kBzip2;
  }
  if (startsWith(head, std::string_view("\xFD"
                                        "7zXZ\0",
                                        6)))
    return StreamFormat::kXz;
  if (startsWith(head, "\x28\xB5\x2F\xFD") || skippableFrame(head)) return StreamFormat::kZstandard;
  if (head.size() >= 4 && le32(head.data()) == kLz4FrameMagic) return StreamFormat::kLz4;
  if (head.size() >= 4 && le32(head.data()) == kLz4LegacyMagic) return StreamFormat::kLz4Legacy;
  if (startsWith(head, "LZIP")) return StreamFormat::kLzip;
  if (startsWith(head, std::string_view("\x89LZO\0\r\n\x1A\n", 9))) return StreamFormat::kLzop;
  if (looksLikeLzmaAlone(head)) return StreamFormat::kLzmaAlone;
  return StreamFormat::kNone;
}

const char* streamFormatName(StreamFormat format) {
  switch (format) {
    case StreamFormat::kGzip:
      return "gzip";
    case StreamFormat::kBzip2:
      return "bzip2";
    case StreamFormat::kXz:
      return "xz";
    case StreamFormat::kLzmaAlone:
      return "LZMA";
    case StreamFormat::kZstandard:
      return "Zstandard";
    case StreamFormat::kLz4:
    case StreamFormat::kLz4Legacy:
      return "LZ4";
    case StreamFormat::kLzip:
      return "lzip";
    case StreamFormat::kLzop:
      return "lzop";
    case StreamFormat::kNone:
      break;
  }
  return "unknown";
}

ExpandOutcome expandStream(StreamFormat format, std::string_view stream, const ExpandedSink& sink,
                           Trailing trailing) {
  switch (format) {
    case StreamFormat::kGzip:
      return expandGzip(stream, sink, trailing);
    case StreamFormat::kBzip2:
      return expandBzip2(stream, sink, trailing);
    case StreamFormat::kXz:
      return expandXz(stream, sink, trailing);
    case StreamFormat::kLzmaAlone:
      return expandLzmaAlone(stream, sink);
    case StreamFormat::kZstandard:
      return expandZstandard(stream, sink);
    case StreamFormat::kLz4:
      return expandLz4Frame(stream, sink);
    case StreamFormat::kLz4Legacy:
      return expandLz4Legacy(stream, sink);
    case StreamFormat::kLzip:
      return expandLzip(stream, sink);
    case StreamFormat::kLzop:
      return expandLzop(stream, sink);
    case StreamFormat::kNone:
      break;
  }
  return ExpandOutcome::damaged("not a compressed stream");
}

}  // namespace scan

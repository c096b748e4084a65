#include "platform/scan/stream_expand.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4frame.h>
#include <lzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scan {
namespace {

std::string sample() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of text\n";
  return text;
}

std::string zstdOf(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

std::string lz4FrameOf(const std::string& data) {
  std::string out(LZ4F_compressFrameBound(data.size(), nullptr), '\0');
  out.resize(LZ4F_compressFrame(out.data(), out.size(), data.data(), data.size(), nullptr));
  return out;
}

std::string lz4LegacyOf(const std::string& data) {
  std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))),
                    '\0');
  block.resize(static_cast<std::size_t>(LZ4_compress_default(
      data.data(), block.data(), static_cast<int>(data.size()), static_cast<int>(block.size()))));
  const std::uint32_t size = static_cast<std::uint32_t>(block.size());
  std::string out("\x02\x21\x4C\x18", 4);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (8 * i) & 0xFF);
  return out + block;
}

std::string lzipOf(const std::string& data) {
  LZ_Encoder* encoder = LZ_compress_open(1 << 20, 36, INT64_MAX);
  std::string out;
  std::size_t at = 0;
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    const int room = LZ_compress_write_size(encoder);
    const int give =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(room), data.size() - at));
    if (give > 0) {
      at += static_cast<std::size_t>(LZ_compress_write(
          encoder, reinterpret_cast<const std::uint8_t*>(data.data() + at), give));
    }
    if (at == data.size()) LZ_compress_finish(encoder);
    const int got = LZ_compress_read(encoder, piece.data(), static_cast<int>(piece.size()));
    out.append(reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(got));
    if (LZ_compress_finished(encoder) == 1) break;
  }
  LZ_compress_close(encoder);
  return out;
}

std::string gzipOf(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string bzip2Of(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  unsigned int length = static_cast<unsigned int>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                           static_cast<unsigned int>(data.size()), 9, 0, 0);
  out.resize(length);
  return out;
}

std::string lzmaOf(const std::string& data, bool alone) {
  lzma_stream z = LZMA_STREAM_INIT;
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_filter filters[] = {
      {LZMA_FILTER_ARM64, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_ret started =
      alone ? lzma_alone_encoder(&z, &options) : lzma_stream_encoder(&z, filters, LZMA_CHECK_CRC64);
  EXPECT_EQ(started, LZMA_OK);
  std::string out(data.size() + 4096, '\0');
  z.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  z.avail_in = data.size();
  z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  z.avail_out = out.size();
  while (lzma_code(&z, LZMA_FINISH) == LZMA_OK) {
  }
  out.resize(z.total_out);
  lzma_end(&z);
  return out;
}

std::string xzArm64Of(const std::string& data) { return lzmaOf(data, false); }
std::string lzmaAloneOf(const std::string& data) { return lzmaOf(data, true); }

struct Expanded {
  ExpandOutcome outcome;
  std::string bytes;
};

Expanded expand(const std::string& stream, std::size_t refuseAfter = SIZE_MAX) {
  Expanded result;
  result.outcome =
      expandStream(streamFormatOf(stream), stream, [&](const char* data, std::size_t n) {
        if (result.bytes.size() + n > refuseAfter) return false;
        result.bytes.append(data, n);
        return true;
      });
  return result;
}

struct Case {
  const char* name;
  StreamFormat format;
  std::string (*make)(const std::string&);
};
const Case kCases[] = {
    {"gzip", StreamFormat::kGzip, gzipOf},   {"bzip2", StreamFormat::kBzip2, bzip2Of},
    {"xz", StreamFormat::kXz, xzArm64Of},    {"Zstandard", StreamFormat::kZstandard, zstdOf},
    {"LZ4", StreamFormat::kLz4, lz4FrameOf}, {"LZ4", StreamFormat::kLz4Legacy, lz4LegacyOf},
    {"lzip", StreamFormat::kLzip, lzipOf},
};

TEST(StreamExpand, EachFormatIsKnownByItsBytesAndExpandsWhole) {
  const std::string data = sample();
  for (const Case& c : kCases) {
    const std::string stream = c.make(data);
    EXPECT_EQ(streamFormatOf(stream), c.format) << c.name;
    EXPECT_STREQ(streamFormatName(c.format), c.name);
    const Expanded got = expand(stream);
    EXPECT_EQ(got.outcome.status, ExpandOutcome::Status::kDone) << c.name << got.outcome.why;
    EXPECT_EQ(got.bytes, data) << c.name;
    // Two streams one after the other are one file of the format.
    if (c.format != StreamFormat::kLz4Legacy && c.format != StreamFormat::kLzmaAlone) {
      EXPECT_EQ(expand(stream + stream).bytes, data + data) << c.name;
    }
  }
}

TEST(StreamExpand, OtherBytesAreNoStream) {
  for (const std::string& head :
       {std::string("PK\x03\x04", 4), std::string("LZI"), std::string(), std::string("\x1f\x8b", 2),
        std::string("\x28\xB5\x2F", 3), std::string("\x89LZO\0\r\n\x1A", 8)}) {
    EXPECT_EQ(streamFormatOf(head), StreamFormat::kNone) << head;
  }
  EXPECT_EQ(streamFormatOf(std::string("\x5E\x2A\x4D\x18", 4)), StreamFormat::kZstandard);
  EXPECT_EQ(streamFormatOf(std::string("\x89LZO\0\r\n\x1A\n", 9)), StreamFormat::kLzop);
}

TEST(StreamExpand, DamageCutsAndTrailingBytesAreDamaged) {
  const std::string data = sample();
  for (const Case& c : kCases) {
    const std::string stream = c.make(data);
    const std::string cut = stream.substr(0, stream.size() - 5);
    EXPECT_EQ(expand(cut).outcome.status, ExpandOutcome::Status::kDamaged) << c.name;
    std::string flipped = stream;
    flipped[stream.size() / 2] = static_cast<char>(flipped[stream.size() / 2] ^ 0x55);
    flipped[stream.size() / 2 + 1] = static_cast<char>(flipped[stream.size() / 2 + 1] ^ 0x55);
    const Expanded got = expand(flipped);
    EXPECT_TRUE(got.outcome.status == ExpandOutcome::Status::kDamaged || got.bytes != data)
        << c.name;
    EXPECT_NE(expand(stream + "garbage!").outcome.status, ExpandOutcome::Status::kDone) << c.name;
  }
}

// LZMA-alone has no magic: its header's own checks tell it from other bytes.
TEST(StreamExpand, AnLzmaAloneStreamIsKnownByItsHeader) {
  const std::string data = sample();
  const std::string stream = lzmaAloneOf(data);
  EXPECT_EQ(streamFormatOf(stream.substr(0, 16)), StreamFormat::kLzmaAlone);
  const Expanded got = expand(stream);
  EXPECT_EQ(got.outcome.status, ExpandOutcome::Status::kDone) << got.outcome.why;
  EXPECT_EQ(got.bytes, data);
  EXPECT_EQ(expand(stream.substr(0, stream.size() - 5)).outcome.status,
            ExpandOutcome::Status::kDamaged);
  std::string odd = stream;
  odd[1] = 0x12;  // a dictionary size lzma never writes
  EXPECT_EQ(streamFormatOf(odd.substr(0, 16)), StreamFormat::kNone);
}

// A stream inside another file ends where it ends; one that is the file
// may be followed by nothing but zero padding.
TEST(StreamExpand, AStreamInsideAFileEndsWhereItEnds) {
  const std::string data = sample();
  for (const auto& make : {gzipOf, bzip2Of, xzArm64Of}) {
    const std::string stream = make(data);
    std::string bytes;
    const ExpandOutcome inside = expandStream(
        streamFormatOf(stream), stream + "rest of the installer",
        [&](const char* d, std::size_t n) { return bytes.append(d, n), true; },
        Trailing::kEndsTheStream);
    EXPECT_EQ(inside.status, ExpandOutcome::Status::kDone) << inside.why;
    EXPECT_EQ(inside.consumed, stream.size());
    EXPECT_EQ(bytes, data);
  }
  EXPECT_EQ(expand(gzipOf(data) + std::string(100, '\0')).outcome.status,
            ExpandOutcome::Status::kDone);
}

TEST(StreamExpand, ASinkThatRefusesStopsTheExpansion) {
  const std::string data = sample();
  for (const Case& c : kCases) {
    const Expanded got = expand(c.make(data), 1000);
    EXPECT_EQ(got.outcome.status, ExpandOutcome::Status::kStopped) << c.name;
    EXPECT_LE(got.bytes.size(), 1000u) << c.name;
  }
}

TEST(StreamExpand, AnLzopStreamCutShortOrWithABadHeaderIsDamaged) {
  const std::string magic("\x89LZO\0\r\n\x1A\n", 9);
  for (const std::string& stream :
       {magic, magic + std::string("\x10\x30\x20\x80\x09\x40\x01\x05", 8),
        magic + std::string(40, '\0')}) {
    EXPECT_EQ(expandLzop(stream, [](const char*, std::size_t) { return true; }).status,
              ExpandOutcome::Status::kDamaged);
  }
}

}  // namespace
}  // namespace scan

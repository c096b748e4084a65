#include "platform/scan/stream_expand.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4frame.h>
#include <lzlib.h>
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
    {"Zstandard", StreamFormat::kZstandard, zstdOf},
    {"LZ4", StreamFormat::kLz4, lz4FrameOf},
    {"LZ4", StreamFormat::kLz4Legacy, lz4LegacyOf},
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
    if (c.format != StreamFormat::kLz4Legacy) {
      EXPECT_EQ(expand(stream + stream).bytes, data + data) << c.name;
    }
  }
}

TEST(StreamExpand, OtherBytesAreNoStream) {
  for (const std::string& head : {std::string("PK\x03\x04", 4), std::string("LZI"), std::string(),
                                  std::string("\x1f\x8b\x08", 3), std::string("\x28\xB5\x2F", 3),
                                  std::string("\x89LZO\0\r\n\x1A", 8)}) {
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

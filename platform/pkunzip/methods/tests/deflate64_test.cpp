// Deflate64 streams built bit by bit here, so that each feature the
// method adds to deflate (length code 285 with 16 extra bits, distance
// codes 30 and 31, the 64 KB window) is exercised with a known result.
#include "platform/pkunzip/methods/deflate64.h"
#include "platform/pkunzip/methods/tests/memory_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pkunzip {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes deflate's LSB-first bit stream; Huffman codes go most
// significant bit first, as the format stores them.
class BitWriter {
 public:
  void bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((value >> i) & 1);
  }
  void alignAndBytes(const Bytes& data) {
    while (used_ != 0) put(0);
    out_.insert(out_.end(), data.begin(), data.end());
  }
  // Fixed-code literal or length symbol.
  void fixedSymbol(unsigned symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    code(0xc0 + symbol - 280, 8);
  }
  Bytes finish() {
    while (used_ != 0) put(0);
    return out_;
  }

 private:
  void put(unsigned bit) {
    if (used_ == 0) out_.push_back(0);
    out_.back() = static_cast<unsigned char>(out_.back() | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  Bytes out_;
  unsigned used_ = 0;
};

Bytes pattern(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
  return out;
}

// A stored block of 65535 bytes and a literal fill the window; a fixed
// block then copies 100 bytes from 65536 back (distance code 31, all
// extra bits set), 40000 bytes from 1 back (length code 285), and 10
// bytes from 32769 back (distance code 30).
struct Sample {
  Bytes stream;
  Bytes expanded;
};

Sample windowSample() {
  Sample s;
  s.expanded = pattern(65535);
  BitWriter w;
  w.bits(0, 1);  // not last
  w.bits(0, 2);  // stored
  Bytes header = {0xff, 0xff, 0x00, 0x00};
  header.insert(header.end(), s.expanded.begin(), s.expanded.end());
  w.alignAndBytes(header);
  w.bits(1, 1);  // last
  w.bits(1, 2);  // fixed codes
  w.fixedSymbol('Z');
  s.expanded.push_back('Z');
  auto copy = [&](size_t distance, size_t length) {
    for (size_t i = 0; i < length; ++i)
      s.expanded.push_back(s.expanded[s.expanded.size() - distance]);
  };
  // Length 100: code 279 (99 to 114, 4 extra bits) plus 1.
  w.fixedSymbol(279);
  w.bits(1, 4);
  w.code(31, 5);
  w.bits(16383, 14);  // 49153 + 16383 = 65536
  copy(65536, 100);
  w.fixedSymbol(285);
  w.bits(40000 - 3, 16);
  w.code(0, 5);  // distance 1
  copy(1, 40000);
  w.fixedSymbol(264);  // length 10
  w.code(30, 5);
  w.bits(0, 14);  // 32769
  copy(32769, 10);
  w.fixedSymbol(256);
  s.stream = w.finish();
  return s;
}

struct Outcome {
  ExpandResult result;
  Bytes out;
};

Outcome expand(const Bytes& stream, size_t piece) {
  const CompressedSource source = testing::memorySource(stream, piece);
  Outcome o;
  const ExpandedSink sink = [&](const unsigned char* data, size_t length) {
    o.out.insert(o.out.end(), data, data + length);
    return o.out.size() < (size_t{1} << 24);
  };
  o.result = expandDeflate64(ExpandRequest{9, 0, 0, stream.size()}, source, sink);
  return o;
}

TEST(Deflate64, LongLengthsFarDistancesAndTheWholeWindow) {
  const Sample s = windowSample();
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    const Outcome o = expand(s.stream, piece);
    EXPECT_EQ(o.result.status, ExpandStatus::kDone) << o.result.why;
    EXPECT_FALSE(o.result.inputLeft);
    EXPECT_TRUE(o.out == s.expanded);
  }
}

TEST(Deflate64, BytesAfterTheFinalBlockAreReported) {
  Bytes stream = windowSample().stream;
  stream.push_back(0);
  const Outcome o = expand(stream, 4096);
  EXPECT_EQ(o.result.status, ExpandStatus::kDone);
  EXPECT_TRUE(o.result.inputLeft);
}

TEST(Deflate64, EveryCutAndDamageEndsInADataError) {
  const Sample s = windowSample();
  // Cut anywhere in the coded block: the stream ends early.
  for (size_t cut = 65540; cut < s.stream.size(); ++cut) {
    const Bytes part(s.stream.begin(), s.stream.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(expand(part, 4096).result.status, ExpandStatus::kDataError) << cut;
  }
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"block type 3", {0x07}},
      {"stored length and complement disagree", {0x01, 0x05, 0x00, 0x00, 0x00}},
      {"distance before the first byte",
       [] {
         BitWriter w;
         w.bits(1, 1);
         w.bits(1, 2);
         w.fixedSymbol('a');
         w.fixedSymbol(257);
         w.code(1, 5);  // distance 2, one byte written
         w.fixedSymbol(256);
         return w.finish();
       }()},
      {"literal code 286",
       [] {
         BitWriter w;
         w.bits(1, 1);
         w.bits(1, 2);
         w.fixedSymbol(286);
         return w.finish();
       }()},
      {"over-subscribed code lengths", {0x05, 0xe0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"empty input", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = expand(c.stream, 4096);
    EXPECT_EQ(o.result.status, ExpandStatus::kDataError);
    EXPECT_FALSE(o.result.why.empty());
  }
}

TEST(Deflate64, ASinkThatRefusesStopsTheExpansion) {
  const Sample s = windowSample();
  size_t calls = 0;
  const CompressedSource source = testing::memorySource(s.stream);
  const ExpandedSink refuse = [&](const unsigned char*, size_t) {
    ++calls;
    return false;
  };
  EXPECT_EQ(expandDeflate64(ExpandRequest{9, 0, 0, s.stream.size()}, source, refuse).status,
            ExpandStatus::kStopped);
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace pkunzip

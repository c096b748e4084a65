// Round trips through the test encoders, the ZIP note's own tree example,
// a real Implode entry, and damaged streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/pkunzip/methods/bit_reader.h"
#include "platform/pkunzip/methods/implode.h"
#include "platform/pkunzip/methods/reduce.h"
#include "platform/pkunzip/methods/shannon_fano.h"
#include "platform/pkunzip/methods/shrink.h"
#include "platform/pkunzip/methods/tests/bit_writer.h"
#include "platform/pkunzip/methods/tests/legacy_encoders.h"
#include "platform/pkunzip/methods/tests/memory_source.h"

namespace pkunzip {
namespace {

using testing::Bytes;

struct Expansion {
  ExpandResult result;
  Bytes output;
};

// Runs `expander` over `stream`, handing it out `piece` bytes at a time.
Expansion expand(const Expander& expander, const ExpandRequest& request, const Bytes& stream,
                 size_t piece = 4096) {
  CompressedSource source = testing::memorySource(stream, piece);
  Expansion expansion;
  ExpandedSink sink = [&](const unsigned char* data, size_t length) {
    expansion.output.insert(expansion.output.end(), data, data + length);
    return true;
  };
  expansion.result = expander(request, source, sink);
  return expansion;
}

// One encoded stream with the request that expands it.
struct Case {
  std::string name;
  uint16_t method;
  uint16_t flags;
  std::function<Bytes(const Bytes&)> encode;
};

Expander expanderFor(uint16_t method) {
  if (method == 1) return expandShrink;
  if (method == 6) return expandImplode;
  return expandReduce;
}

std::vector<Case> allCases() {
  using namespace testing;
  std::vector<Case> cases = {
      {"shrink", 1, 0, [](const Bytes& d) { return encodeShrink(d); }},
      {"shrink, partial clears", 1, 0,
       [](const Bytes& d) { return encodeShrink(d, {.clearAfterCodes = 300}); }},
  };
  for (unsigned factor = 1; factor <= 4; ++factor) {
    const auto method = static_cast<uint16_t>(factor + 1);
    const std::string name = "reduce " + std::to_string(factor);
    cases.push_back({name, method, 0,
                     [factor](const Bytes& d) { return encodeReduce(d, {.factor = factor}); }});
    cases.push_back({name + ", literals only", method, 0, [factor](const Bytes& d) {
                       return encodeReduce(d, {.factor = factor, .matches = false});
                     }});
    cases.push_back({name + ", sets of every size", method, 0, [factor](const Bytes& d) {
                       return encodeReduce(d, {.factor = factor, .varySetSizes = true});
                     }});
  }
  for (bool eightK : {false, true}) {
    for (bool literalTree : {false, true}) {
      for (bool matches : {false, true}) {
        const ImplodeOptions options{eightK, literalTree, matches};
        cases.push_back({std::string("implode ") + (eightK ? "8K" : "4K") +
                             (literalTree ? ", literal tree" : "") +
                             (matches ? "" : ", literals only"),
                         6, implodeFlags(options),
                         [options](const Bytes& d) { return encodeImplode(d, options); }});
      }
    }
  }
  return cases;
}

TEST(LegacyMethods, RoundTripEveryVariantOnEveryKindOfData) {
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"one byte", {'A'}},
      {"a DLE", {144}},
      {"one byte repeated", Bytes(20000, 'x')},
      {"mixed", testing::mixedData(200000, 1)},
  };
  for (const Case& c : allCases()) {
    for (const auto& [inputName, data] : inputs) {
      SCOPED_TRACE(c.name + " on " + inputName);
      const Bytes stream = c.encode(data);
      for (size_t piece : {size_t{1}, size_t{4096}}) {
        if (piece == 1 && data.size() > 20000) continue;
        const ExpandRequest request{c.method, c.flags, data.size(), stream.size()};
        const Expansion e = expand(expanderFor(c.method), request, stream, piece);
        ASSERT_EQ(e.result.status, ExpandStatus::kDone) << e.result.why;
        EXPECT_TRUE(e.output == data) << "output differs, " << e.output.size() << " bytes";
        EXPECT_FALSE(e.result.inputLeft);
      }
    }
  }
}

// Shrink's width steps: a long stream of distinct pairs fills the table
// through every width up to 13 bits and then needs partial clears.
TEST(LegacyMethods, ShrinkWalksEveryCodeWidthAndReusesClearedCodes) {
  Bytes data;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; b += 3) {
      data.push_back(static_cast<unsigned char>(a));
      data.push_back(static_cast<unsigned char>(b));
    }
  const Bytes stream = testing::encodeShrink(data);
  const Expansion e = expand(expandShrink, {1, 0, data.size(), stream.size()}, stream);
  ASSERT_EQ(e.result.status, ExpandStatus::kDone) << e.result.why;
  EXPECT_TRUE(e.output == data);

  // The stream really has those control codes.
  CompressedSource source = testing::memorySource(stream);
  BitReader reader(source);
  unsigned width = 9;
  unsigned clears = 0;
  uint32_t code = 0;
  while (reader.read(width, code)) {
    if (code != 256) continue;
    ASSERT_TRUE(reader.read(width, code));
    if (code == 1) ++width;
    if (code == 2) ++clears;
  }
  EXPECT_EQ(width, 13u);
  EXPECT_GE(clears, 1u);
}

// The ZIP note's example tree, (3, 3, 3, 3, 3, 2, 4, 4), and its codes as
// the note lists them, first bit lowest.
TEST(LegacyMethods, ShannonFanoTreeGivesTheCodesOfTheZipNoteExample) {
  const unsigned reversed[8] = {0b101, 0b001, 0b110, 0b010, 0b100, 0b11, 0b1000, 0b0000};
  const unsigned lengths[8] = {3, 3, 3, 3, 3, 2, 4, 4};
  testing::BitWriter writer;
  for (uint32_t byte : {0x02, 0x42, 0x01, 0x13}) writer.put(byte, 8);
  const unsigned sequence[] = {7, 0, 5, 6, 1, 2, 3, 4, 5, 5, 7};
  for (unsigned value : sequence) writer.put(reversed[value], lengths[value]);
  const Bytes stream = writer.take();
  CompressedSource source = testing::memorySource(stream);
  BitReader reader(source);
  ShannonFanoTree tree;
  std::string why;
  ASSERT_TRUE(tree.read(reader, 8, why)) << why;
  for (unsigned value : sequence) EXPECT_EQ(tree.decode(reader), static_cast<int>(value));
}

TEST(LegacyMethods, BadTreesAreDataErrors) {
  struct TreeCase {
    const char* name;
    Bytes stream;
  };
  const TreeCase cases[] = {
      {"too few lengths", {0x00, 0xf5}},  // 16 of 64
      {"too many lengths", {0x04, 0xf5, 0xf5, 0xf5, 0xf5, 0x05}},
      {"lengths that overflow", {0x03, 0xf4, 0xf4, 0xf4, 0xf4}},  // 64 codes of 5 bits
      {"cut short", {0x03, 0xf5}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Expansion e = expand(expandImplode, {6, 0, 10, c.stream.size()}, c.stream);
    EXPECT_EQ(e.result.status, ExpandStatus::kDataError);
    EXPECT_FALSE(e.result.why.empty());
  }
}

// A damaged stream ends in a data error, or in output that differs from
// the original and that the caller's CRC check catches; never beyond
// the declared size.
TEST(LegacyMethods, DamagedStreamsNeverPassTheDeclaredSize) {
  const Bytes data = testing::mixedData(3000, 7);
  for (const Case& c : allCases()) {
    SCOPED_TRACE(c.name);
    const Bytes good = c.encode(data);
    const ExpandRequest request{c.method, c.flags, data.size(), good.size()};
    for (size_t at = 0; at < good.size(); at += 1 + good.size() / 200) {
      for (unsigned mask : {0x01u, 0x80u, 0xffu}) {
        Bytes bad = good;
        bad[at] = static_cast<unsigned char>(bad[at] ^ mask);
        const Expansion e = expand(expanderFor(c.method), request, bad);
        ASSERT_LE(e.output.size(), data.size());
      }
    }
    for (size_t cut : {size_t{0}, size_t{1}, good.size() / 2, good.size() - 1}) {
      const Bytes shortened(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
      const Expansion e = expand(expanderFor(c.method), request, shortened);
      EXPECT_EQ(e.result.status, ExpandStatus::kDataError) << "cut at " << cut;
      EXPECT_LT(e.output.size(), data.size());
    }
  }
}

TEST(LegacyMethods, ASinkThatRefusesStopsTheExpansion) {
  const Bytes data = testing::mixedData(100000, 3);
  for (const Case& c : allCases()) {
    SCOPED_TRACE(c.name);
    const Bytes stream = c.encode(data);
    CompressedSource source = testing::memorySource(stream);
    size_t calls = 0;
    ExpandedSink sink = [&](const unsigned char*, size_t) { return ++calls < 2; };
    const ExpandResult result =
        expanderFor(c.method)({c.method, c.flags, data.size(), stream.size()}, source, sink);
    EXPECT_EQ(result.status, ExpandStatus::kStopped);
    EXPECT_EQ(calls, 2u);
  }
}

TEST(LegacyMethods, DataAfterTheDeclaredSizeIsReportedLeft) {
  const Bytes data = testing::mixedData(5000, 5);
  Bytes stream = testing::encodeImplode(data);
  stream.insert(stream.end(), {1, 2, 3});
  const Expansion e = expand(expandImplode, {6, 0, data.size(), stream.size()}, stream);
  ASSERT_EQ(e.result.status, ExpandStatus::kDone);
  EXPECT_TRUE(e.result.inputLeft);
}

uint32_t readLittle(const Bytes& b, size_t at, unsigned bytes) {
  uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= uint32_t{b[at + i]} << (8 * i);
  return value;
}

// Debian's clamav-testfiles ships an archive made by PKZIP with one
// imploded entry (4K window, no literal tree).
TEST(LegacyMethods, ExpandsTheImplodedEntryOfClamavTestfiles) {
  std::ifstream file("/usr/share/clamav-testfiles/clam.impl.zip", std::ios::binary);
  if (!file) GTEST_SKIP() << "clamav-testfiles is not installed";
  const Bytes zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GE(zip.size(), 30u);
  ASSERT_EQ(readLittle(zip, 0, 4), 0x04034b50u);
  const ExpandRequest request{static_cast<uint16_t>(readLittle(zip, 8, 2)),
                              static_cast<uint16_t>(readLittle(zip, 6, 2)), readLittle(zip, 22, 4),
                              readLittle(zip, 18, 4)};
  const uint32_t crc = readLittle(zip, 14, 4);
  const size_t dataAt = 30 + readLittle(zip, 26, 2) + readLittle(zip, 28, 2);
  ASSERT_EQ(request.method, 6);
  ASSERT_LE(dataAt + request.compressedSize, zip.size());
  const Bytes raw(zip.begin() + static_cast<std::ptrdiff_t>(dataAt),
                  zip.begin() + static_cast<std::ptrdiff_t>(dataAt + request.compressedSize));
  const Expansion e = expand(expandImplode, request, raw);
  ASSERT_EQ(e.result.status, ExpandStatus::kDone) << e.result.why;
  ASSERT_EQ(e.output.size(), request.size);
  EXPECT_FALSE(e.result.inputLeft);
  EXPECT_EQ(crc32(0, e.output.data(), static_cast<uInt>(e.output.size())), crc);

  // Every flipped byte of it is caught, by the expander or by the CRC.
  for (size_t at = 0; at < raw.size(); ++at) {
    Bytes bad = raw;
    bad[at] = static_cast<unsigned char>(~bad[at]);
    const Expansion damaged = expand(expandImplode, request, bad);
    ASSERT_LE(damaged.output.size(), request.size);
    if (damaged.result.status == ExpandStatus::kDone && damaged.output.size() == request.size) {
      EXPECT_NE(crc32(0, damaged.output.data(), static_cast<uInt>(damaged.output.size())), crc)
          << "flip at " << at;
    }
  }
}

}  // namespace
}  // namespace pkunzip

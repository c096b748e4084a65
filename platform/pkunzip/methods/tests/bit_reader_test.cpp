#include "platform/pkunzip/methods/bit_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pkunzip/methods/tests/memory_source.h"

namespace pkunzip {
namespace {

using testing::memorySource;

TEST(BitReader, ReadsLowBitFirstAcrossPiecesAndReportsTheEnd) {
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    std::vector<unsigned char> data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 5);
    CompressedSource source = memorySource(data, piece);
    BitReader reader(source);
    // Read 3, 13, 1, 32, ... bits and rebuild the bytes from them.
    std::vector<unsigned char> rebuilt;
    uint64_t pending = 0;
    unsigned pendingBits = 0;
    const unsigned widths[] = {3, 13, 1, 32, 9, 7, 16, 5};
    uint32_t value = 0;
    for (size_t i = 0; reader.read(widths[i % 8], value); ++i) {
      pending |= uint64_t{value} << pendingBits;
      pendingBits += widths[i % 8];
      while (pendingBits >= 8) {
        rebuilt.push_back(static_cast<unsigned char>(pending));
        pending >>= 8;
        pendingBits -= 8;
      }
    }
    // What is left is fewer bits than the failed read asked for, still ready.
    EXPECT_LT(reader.available(), 32u);
    while (reader.read(1, value)) {
      pending |= uint64_t{value} << pendingBits;
      if (++pendingBits == 8) {
        rebuilt.push_back(static_cast<unsigned char>(pending));
        pending = 0;
        pendingBits = 0;
      }
    }
    EXPECT_EQ(rebuilt, data);
    EXPECT_FALSE(reader.inputLeft());
  }
}

TEST(BitReader, PeekPadsPastTheEndWithZeros) {
  std::vector<unsigned char> data{0xff};
  CompressedSource source = memorySource(data, 1);
  BitReader reader(source);
  EXPECT_FALSE(reader.ensure(12));
  EXPECT_EQ(reader.available(), 8u);
  EXPECT_EQ(reader.peek(12), 0x0ffu);
}

TEST(BitReader, ReadsAlignedBytesAndSeesBytesLeftAfterTheStream) {
  std::vector<unsigned char> data{0x05, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
  CompressedSource source = memorySource(data, 2);
  BitReader reader(source);
  uint32_t value = 0;
  ASSERT_TRUE(reader.read(3, value));
  EXPECT_EQ(value, 5u);
  reader.alignToByte();
  unsigned char bytes[3] = {};
  ASSERT_TRUE(reader.readBytes(bytes, 3));
  EXPECT_EQ(bytes[0], 0xaa);
  EXPECT_EQ(bytes[2], 0xcc);
  EXPECT_TRUE(reader.inputLeft());
  unsigned char rest[4] = {};
  EXPECT_FALSE(reader.readBytes(rest, 4));
  EXPECT_FALSE(reader.inputLeft());
}

}  // namespace
}  // namespace pkunzip

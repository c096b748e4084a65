#include "platform/scan/sevenzip_coders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace scan {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t crcOf(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A 7z archive of one folder with the coders `ids` (raw id bytes), its
// header plain (not encoded), ahead of `packed` bytes of data.
std::string sevenZipOf(const std::vector<std::string>& ids, const std::string& packed = "data") {
  std::string header = "\x01\x04\x06";  // header, main streams, pack info
  header += '\0';                       // pack position 0
  header += "\x01\x09";                 // one stream, its size
  header += static_cast<char>(packed.size());
  header += std::string("\0\x07\x0B\x01\0", 5);  // end; coders, folder, one, inline
  header += static_cast<char>(ids.size());
  for (const std::string& id : ids) header += static_cast<char>(id.size()) + id;
  for (std::size_t i = 1; i < ids.size(); ++i)
    header += std::string{static_cast<char>(i), static_cast<char>(i - 1)};
  header += '\x0C';
  for (std::size_t i = 0; i < ids.size(); ++i) header += static_cast<char>(packed.size());
  header += std::string("\0\0\0", 3);
  std::string start;
  put(start, packed.size(), 8);
  put(start, header.size(), 8);
  put(start, crcOf(header), 4);
  std::string archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  put(archive, crcOf(start), 4);
  return archive + start + packed + header;
}

TEST(SevenZipCoders, ReadsTheCodersOfAPlainHeader) {
  const SevenZipCoders one = sevenZipCoders(sevenZipOf({"\x04\x02\x02"}));
  ASSERT_EQ(one.status, SevenZipCoders::Status::kRead) << one.why;
  EXPECT_EQ(one.ids, std::vector<std::string>{"040202"});
  EXPECT_EQ(sevenZipCoderName(one.ids[0]), "BZip2");
  EXPECT_FALSE(engineDecodes7zCoder(one.ids[0]));

  const SevenZipCoders two = sevenZipCoders(sevenZipOf({std::string("\x03", 1), "\x03\x01\x01"}));
  ASSERT_EQ(two.status, SevenZipCoders::Status::kRead) << two.why;
  EXPECT_EQ(two.ids, (std::vector<std::string>{"03", "030101"}));
  EXPECT_FALSE(engineDecodes7zCoder("03"));
  EXPECT_TRUE(engineDecodes7zCoder("030101"));
  EXPECT_EQ(sevenZipCoderName("7F7F"), "coder 7F7F");
}

TEST(SevenZipCoders, ADamagedArchiveIsUnreadableAndNeverReadOutside) {
  const std::string archive = sevenZipOf({"\x04\x02\x02"});
  EXPECT_EQ(sevenZipCoders(archive.substr(0, archive.size() - 1)).status,
            SevenZipCoders::Status::kUnreadable);
  EXPECT_EQ(sevenZipCoders(archive.substr(0, 20)).status, SevenZipCoders::Status::kUnreadable);
  for (std::size_t i = 32; i < archive.size(); ++i) {
    std::string damaged = archive;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const SevenZipCoders got = sevenZipCoders(damaged);
    // Only the packed data may change without the header's CRC noticing.
    if (i < 36) {
      EXPECT_EQ(got.status, SevenZipCoders::Status::kRead);
    } else {
      EXPECT_EQ(got.status, SevenZipCoders::Status::kUnreadable) << i;
    }
  }
}

}  // namespace
}  // namespace scan

#include "platform/scan/zip_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace scan {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

struct Member {
  std::string name;
  std::uint16_t method;
  std::string data;
  bool zip64 = false;  // sizes and offset in a zip64 field
};

std::string zipOf(const std::vector<Member>& members) {
  std::string body, central;
  for (const Member& m : members) {
    const std::uint64_t offset = body.size();
    body += std::string("PK\x03\x04", 4);
    put(body, 20, 2);
    put(body, 0, 2);
    put(body, m.method, 2);
    put(body, 0, 8);  // time, date, CRC (not read)
    put(body, m.data.size(), 4);
    put(body, m.data.size() * 3, 4);
    put(body, m.name.size(), 2);
    put(body, 0, 2);
    body += m.name + m.data;
    std::string extra;
    if (m.zip64) {
      put(extra, 1, 2);
      put(extra, 24, 2);
      put(extra, m.data.size() * 3, 8);
      put(extra, m.data.size(), 8);
      put(extra, offset, 8);
    }
    central += std::string("PK\x01\x02", 4);
    put(central, 45, 2);
    put(central, 45, 2);
    put(central, 0, 2);
    put(central, m.method, 2);
    put(central, 0, 8);
    put(central, m.zip64 ? 0xFFFFFFFF : m.data.size(), 4);
    put(central, m.zip64 ? 0xFFFFFFFF : m.data.size() * 3, 4);
    put(central, m.name.size(), 2);
    put(central, extra.size(), 2);
    put(central, 0, 6);  // comment length, disk, internal attributes
    put(central, 0, 4);  // external attributes
    put(central, m.zip64 ? 0xFFFFFFFF : offset, 4);
    central += m.name + extra;
  }
  std::string end("PK\x05\x06", 4);
  put(end, 0, 4);
  put(end, members.size(), 2);
  put(end, members.size(), 2);
  put(end, central.size(), 4);
  put(end, body.size(), 4);
  put(end, 0, 2);
  return body + central + end;
}

TEST(ZipEntries, ReadsEveryEntryWithItsMethodAndData) {
  const std::string zip = zipOf({{"a.txt", 8, "deflated"},
                                 {"dir/", 0, ""},
                                 {"b.bin", 98, "ppmd data", true},
                                 {"c.txt", 1, "shrunk"}});
  ASSERT_TRUE(looksLikeZip(zip));
  const std::vector<ZipEntry> entries = zipEntries(zip);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[0].method, 8);
  EXPECT_EQ(entries[0].data, "deflated");
  EXPECT_TRUE(entries[1].directory());
  EXPECT_EQ(entries[2].method, 98);
  EXPECT_EQ(entries[2].data, "ppmd data");  // found through the zip64 field
  EXPECT_EQ(entries[2].size, 27u);
  EXPECT_TRUE(entries[2].dataFound);
  EXPECT_EQ(entries[3].data, "shrunk");
  EXPECT_EQ(entries[3].size, 18u);
}

TEST(ZipEntries, ADamagedArchiveGivesWhatCanBeReadAndNeverMore) {
  const std::string zip = zipOf({{"a.txt", 98, "one"}, {"b.txt", 98, "two"}});
  EXPECT_TRUE(zipEntries(zip.substr(0, zip.size() - 1)).empty());  // no end record
  EXPECT_TRUE(zipEntries("").empty());
  // Every cut and every changed byte is read without reading outside the bytes.
  for (std::size_t i = 0; i < zip.size(); ++i) {
    std::string damaged = zip;
    damaged[i] = static_cast<char>(0xFF);
    for (const ZipEntry& entry : zipEntries(damaged)) {
      if (entry.dataFound) {
        EXPECT_GE(entry.data.data(), damaged.data());
        EXPECT_LE(entry.data.data() + entry.data.size(), damaged.data() + damaged.size());
      }
    }
  }
  EXPECT_FALSE(looksLikeZip("7z\xBC\xAF"));
}

}  // namespace
}  // namespace scan

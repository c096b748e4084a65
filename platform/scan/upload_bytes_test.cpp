#include "platform/scan/upload_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scan {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(i < 8 ? value >> (8 * i) & 0xFF : 0);
}

struct Entry {
  std::string name;
  std::string data;  // as stored
  std::uint16_t flags = 0;
  std::string extra;       // of the local header
  std::string descriptor;  // after the data
};

// A ZIP archive of `entries` (stored, CRC not filled in, which the layout
// reader does not check), `between` before its central directory; where
// each entry's data lies in `data`.
std::string zipOf(const std::vector<Entry>& entries, const std::string& between,
                  std::vector<ByteRange>& data) {
  std::string body, central;
  for (const Entry& e : entries) {
    const std::uint64_t offset = body.size();
    body += std::string("PK\x03\x04", 4);
    put(body, 20, 2);
    put(body, e.flags, 2);
    put(body, 0, 10);  // method, time, date, CRC
    put(body, e.data.size(), 4);
    put(body, e.data.size(), 4);
    put(body, e.name.size(), 2);
    put(body, e.extra.size(), 2);
    body += e.name + e.extra;
    data.push_back({body.size(), body.size() + e.data.size()});
    body += e.data + e.descriptor;
    central += std::string("PK\x01\x02", 4);
    put(central, 20, 2);
    put(central, 20, 2);
    put(central, e.flags, 2);
    put(central, 0, 10);
    put(central, e.data.size(), 4);
    put(central, e.data.size(), 4);
    put(central, e.name.size(), 2);
    put(central, 0, 8);  // extra, comment, disk, internal attributes
    put(central, 0, 4);
    put(central, offset, 4);
    central += e.name;
  }
  body += between;
  std::string end("PK\x05\x06", 4);
  put(end, 0, 4);
  put(end, entries.size(), 2);
  put(end, entries.size(), 2);
  put(end, central.size(), 4);
  put(end, body.size(), 4);
  put(end, 7, 2);
  return body + central + end + "comment";
}

int memoryFileOf(const std::string& bytes) {
  const int fd = memfd_create("upload", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// The bytes of the ranges, as outsideBytesFile() writes them.
std::string ownBytes(const std::string& archive) {
  const int fd = memoryFileOf(archive);
  std::string why;
  const int own = outsideBytesFile(fd, bytesOutsideEntries(fd, archive.size()), why);
  close(fd);
  EXPECT_GE(own, 0) << why;
  std::string bytes(static_cast<std::size_t>(lseek(own, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(own, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(own);
  return bytes;
}

// `archive` without the bytes of `data`.
std::string without(const std::string& archive, const std::vector<ByteRange>& data) {
  std::string rest;
  std::uint64_t at = 0;
  for (const ByteRange& r : data) {
    rest += archive.substr(at, r.start - at);
    at = r.end;
  }
  return rest + archive.substr(at);
}

TEST(UploadBytes, EveryByteOutsideTheEntriesDataInOrder) {
  std::vector<ByteRange> data;
  const std::string archive =
      zipOf({{"a.txt", "AAAA", 0, "EXTRA-IN-LOCAL-HEADER", ""},
             {"b.txt", "BBBBBBBB", 0x0008, "", std::string("PK\x07\x08", 4) + "DESCRIPTOR-BYTES"},
             {"empty.txt", "", 0, "", ""}},
            "BETWEEN-ENTRIES", data);
  const std::string own = ownBytes(archive);
  EXPECT_EQ(own, without(archive, data));
  for (const char* kept : {"EXTRA-IN-LOCAL-HEADER", "DESCRIPTOR-BYTES", "BETWEEN-ENTRIES",
                           "comment", "PK\x01\x02", "PK\x05\x06"}) {
    EXPECT_NE(own.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(own.find("AAAA"), std::string::npos);
  EXPECT_EQ(own.find("BBBB"), std::string::npos);
}

TEST(UploadBytes, DataTheExtractionDoesNotWriteOrThatCannotBeFoundStaysIn) {
  std::vector<ByteRange> data;
  // An encrypted entry is not extracted: its data is the upload's own.
  const std::string encrypted = zipOf({{"s.txt", "SECRET", 0x0001, "", ""}}, "", data);
  EXPECT_EQ(ownBytes(encrypted), encrypted);
  // A local header that is not one: nothing is known of where its data is.
  data.clear();
  std::string damaged = zipOf({{"a.txt", "AAAA", 0, "", ""}}, "", data);
  damaged[2] = 'X';
  EXPECT_EQ(ownBytes(damaged), damaged);
  // Not a ZIP archive at all: the whole file.
  const std::string text = "no archive here, only text";
  EXPECT_EQ(ownBytes(text), text);
}

}  // namespace
}  // namespace scan

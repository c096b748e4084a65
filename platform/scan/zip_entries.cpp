#include "platform/scan/zip_entries.h"

#include <algorithm>

namespace scan {
namespace {

std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

constexpr std::string_view kEndRecord("PK\x05\x06", 4), kZip64Locator("PK\x06\x07", 4),
    kZip64End("PK\x06\x06", 4), kCentral("PK\x01\x02", 4), kLocal("PK\x03\x04", 4);

// Where the central directory starts and how many entries it says it
// has; false when no end record is found.
bool findDirectory(std::string_view archive, std::uint64_t& offset, std::uint64_t& count) {
  constexpr std::size_t kEndSize = 22, kLongestComment = 0xFFFF;
  if (archive.size() < kEndSize) return false;
  const std::size_t lowest =
      archive.size() > kEndSize + kLongestComment ? archive.size() - kEndSize - kLongestComment : 0;
  for (std::size_t at = archive.size() - kEndSize + 1; at-- > lowest;) {
    if (archive.substr(at, 4) != kEndRecord) continue;
    count = le(archive, at + 10, 2);
    offset = le(archive, at + 16, 4);
    // A zip64 locator just before the end record points at the zip64 end record.
    if (at >= 20 && archive.substr(at - 20, 4) == kZip64Locator) {
      const std::uint64_t zip64 = le(archive, at - 20 + 8, 8);
      if (archive.size() >= 56 && zip64 <= archive.size() - 56 &&
          archive.substr(zip64, 4) == kZip64End) {
        count = le(archive, zip64 + 32, 8);
        offset = le(archive, zip64 + 48, 8);
      }
    }
    return true;
  }
  return false;
}

// Replaces saturated sizes and offset from the zip64 field of `extra`.
void applyZip64(std::string_view extra, std::uint64_t& size, std::uint64_t& compressed,
                std::uint64_t& local) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint64_t id = le(extra, at, 2), length = le(extra, at + 2, 2);
    if (at + 4 + length > extra.size()) return;
    if (id == 1) {
      std::size_t field = at + 4;
      const std::size_t end = field + length;
      for (std::uint64_t* value : {&size, &compressed, &local}) {
        if (*value != 0xFFFFFFFFu) continue;
        if (field + 8 > end) return;
        *value = le(extra, field, 8);
        field += 8;
      }
      return;
    }
    at += 4 + length;
  }
}

}  // namespace

bool looksLikeZip(std::string_view head) {
  return head.substr(0, 4) == kLocal || head.substr(0, 4) == kEndRecord;
}

std::vector<ZipEntry> zipEntries(std::string_view archive) {
  std::vector<ZipEntry> entries;
  std::uint64_t at = 0, count = 0;
  if (!findDirectory(archive, at, count)) return entries;
  constexpr std::size_t kCentralSize = 46, kLocalSize = 30;
  // A count larger than the archive could hold is not believed: the walk
  // stops at the first record that is not a directory entry.
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at > archive.size() || archive.size() - at < kCentralSize ||
        archive.substr(at, 4) != kCentral) {
      break;
    }
    ZipEntry entry;
    entry.flags = static_cast<std::uint16_t>(le(archive, at + 8, 2));
    entry.method = static_cast<std::uint16_t>(le(archive, at + 10, 2));
    std::uint64_t compressed = le(archive, at + 20, 4);
    entry.size = le(archive, at + 24, 4);
    const std::uint64_t nameLength = le(archive, at + 28, 2), extraLength = le(archive, at + 30, 2),
                        commentLength = le(archive, at + 32, 2);
    std::uint64_t local = le(archive, at + 42, 4);
    const std::uint64_t end = at + kCentralSize + nameLength + extraLength + commentLength;
    if (end > archive.size()) break;
    entry.name = std::string(archive.substr(at + kCentralSize, nameLength));
    applyZip64(archive.substr(at + kCentralSize + nameLength, extraLength), entry.size, compressed,
               local);
    if (local <= archive.size() && archive.size() - local >= kLocalSize &&
        archive.substr(local, 4) == kLocal) {
      const std::uint64_t start =
          local + kLocalSize + le(archive, local + 26, 2) + le(archive, local + 28, 2);
      if (start <= archive.size() && archive.size() - start >= compressed) {
        entry.data = archive.substr(start, compressed);
        entry.dataFound = true;
      }
    }
    entries.push_back(std::move(entry));
    at = end;
  }
  return entries;
}

}  // namespace scan

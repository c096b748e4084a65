#include "platform/pkunzip/zip_layout.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/console/console.h"
#include "platform/dos/host_io.h"
#include "platform/dos/utf8.h"

namespace pkunzip {

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

bool ArchiveFile::readAt(uint64_t offset, void* buffer, size_t length) const {
  if (offset > size_ || length > size_ - offset) return false;
  if (memory_ != nullptr) {
    std::memcpy(buffer, memory_ + offset, length);
    return true;
  }
  auto* out = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t n = dos::hostPread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool applyZip64Extra(const std::string& extra, Zip64Fields need, uint64_t& size,
                     uint64_t& compressedSize, uint64_t& localOffset, uint32_t& diskStart) {
  if (!need.size && !need.compressedSize && !need.localOffset && !need.diskStart) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const uint16_t id = le16(p + pos);
    const uint16_t length = le16(p + pos + 2);
    if (pos + 4 + length > extra.size()) return false;
    if (id == 0x0001) {
      const unsigned char* field = p + pos + 4;
      size_t left = length;
      auto take64 = [&](uint64_t& value) {
        if (left < 8) return false;
        value = le64(field);
        field += 8;
        left -= 8;
        return true;
      };
      if (need.size && !take64(size)) return false;
      if (need.compressedSize && !take64(compressedSize)) return false;
      if (need.localOffset && !take64(localOffset)) return false;
      if (need.diskStart) {
        if (left < 4) return false;
        diskStart = le32(field);
      }
      return true;
    }
    pos += 4 + length;
  }
  return false;
}

std::time_t CentralEntry::modified() const {
  std::tm tm{};
  tm.tm_isdst = -1;
  tm.tm_year = ((dosDate >> 9) & 127) + 1980 - 1900;
  tm.tm_mon = ((dosDate >> 5) & 15) - 1;
  tm.tm_mday = dosDate & 31;
  tm.tm_hour = (dosTime >> 11) & 31;
  tm.tm_min = (dosTime >> 5) & 63;
  tm.tm_sec = (dosTime << 1) & 62;
  return std::mktime(&tm);
}

std::string unicodePathName(const std::string& extra, const std::string& headerName) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const uint16_t id = le16(p + pos);
    const uint16_t length = le16(p + pos + 2);
    if (pos + 4 + length > extra.size()) break;
    if (id == 0x7075) {
      const unsigned char* field = p + pos + 4;
      if (length <= 5 || field[0] != 1) break;
      const uLong crc =
          crc32_z(0, reinterpret_cast<const Bytef*>(headerName.data()), headerName.size());
      const std::string name(reinterpret_cast<const char*>(field + 5), length - 5u);
      if (le32(field + 1) != crc || !dos::validUtf8(name)) break;
      return name;
    }
    pos += 4 + length;
  }
  return headerName;
}

bool CentralEntry::isDirectory() const {
  constexpr uint8_t kMadeOnDos = 0;
  constexpr uint32_t kDirectoryAttribute = 0x10;
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
  return madeBy() == kMadeOnDos && (externalAttributes & kDirectoryAttribute) != 0;
}

bool hasExtraBlock(const std::string& extra, uint16_t id) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  for (size_t pos = 0; pos + 4 <= extra.size(); pos += 4 + le16(p + pos + 2)) {
    if (le16(p + pos) == id) return true;
  }
  return false;
}

std::string unicodeName(const std::string& extra, const std::string& headerName, uint16_t flags) {
  constexpr uint16_t kUtf8Name = 0x0800;
  std::string name = unicodePathName(extra, headerName);
  if (name != headerName || (flags & kUtf8Name) != 0) return name;
  std::string decoded;
  for (char c : headerName) {
    const auto byte = static_cast<unsigned char>(c);
    // Below 0x80 code page 437 is ASCII; the console's table shows glyphs
    // for the control bytes, which a name does not mean.
    if (byte < 0x80) {
      decoded += c;
    } else {
      decoded += console::cp437ToUtf8(byte);
    }
  }
  return decoded;
}

std::optional<uint16_t> overrunningExtraBlock(const std::string& extra) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const uint16_t length = le16(p + pos + 2);
    if (length > extra.size() - pos - 4) return le16(p + pos);
    pos += 4 + length;
  }
  return std::nullopt;
}

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;

// Zero bytes after the end record that writers leave as padding (a tar
// writer's blocking, `bsdtar -cf - --format zip | cat`): at most this many
// are no damage.
constexpr uint64_t kMaxEndPadding = 65536;

bool allZero(const unsigned char* p, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Finds the end record: the last signature whose comment runs exactly to
// the end of the file; failing that, the last one followed by zero padding
// alone (up to kMaxEndPadding bytes); failing that, the last one whose
// comment fits (then the bytes after it are reported).
bool findEndRecord(const ArchiveFile& file, const std::string& archive, EndRecord& end,
                   std::vector<unsigned char>& record, std::vector<Problem>& problems) {
  if (file.size() < kEndSize) {
    problems.push_back(error(Code::kNotZip, -1, archive, "file too short for a ZIP archive"));
    return false;
  }
  const uint64_t window = 65535 + kEndSize + kMaxEndPadding;
  const uint64_t tailSize = file.size() < window ? file.size() : window;
  const uint64_t tailStart = file.size() - tailSize;
  std::vector<unsigned char> tail(tailSize);
  if (!file.readAt(tailStart, tail.data(), tail.size())) {
    problems.push_back(error(Code::kReadError, -1, archive, "cannot read the end of the file"));
    return false;
  }
  int64_t exact = -1, padded = -1, fitting = -1;
  for (int64_t i = static_cast<int64_t>(tailSize - kEndSize); i >= 0; --i) {
    const unsigned char* p = tail.data() + i;
    if (le32(p) != kEndSignature) continue;
    const uint64_t commentEnd = static_cast<uint64_t>(i) + kEndSize + le16(p + 20);
    if (commentEnd == tailSize) {
      exact = i;
      break;
    }
    if (commentEnd > tailSize) continue;
    if (fitting < 0) fitting = i;
    if (padded < 0 && tailSize - commentEnd <= kMaxEndPadding &&
        allZero(tail.data() + commentEnd, static_cast<size_t>(tailSize - commentEnd))) {
      padded = i;
    }
  }
  const int64_t found = exact >= 0 ? exact : padded >= 0 ? padded : fitting;
  if (found < 0) {
    problems.push_back(error(Code::kNotZip, -1, archive, "no end of central directory record"));
    return false;
  }
  const unsigned char* p = tail.data() + found;
  end.position = tailStart + static_cast<uint64_t>(found);
  end.archiveEnd = end.position + kEndSize + le16(p + 20);
  end.disk = le16(p + 4);
  end.directoryDisk = le16(p + 6);
  end.entriesOnDisk = le16(p + 8);
  end.entries = le16(p + 10);
  end.directorySize = le32(p + 12);
  end.directoryOffset = le32(p + 16);
  record.assign(p, p + kEndSize);
  if (exact < 0 && padded < 0 && end.archiveEnd < file.size()) {
    problems.push_back(warning(
        Code::kBytesAfter, -1, archive,
        std::to_string(file.size() - end.archiveEnd) + " bytes after the end of the archive"));
  }
  return true;
}

// Takes the zip64 end record when a locator stands before the end record.
// A saturated field without one is an error; a value that the zip64
// record contradicts is one too.
bool readZip64End(const ArchiveFile& file, const std::string& archive, EndRecord& end,
                  std::vector<Problem>& problems) {
  const bool saturated = end.entries == 0xffff || end.entriesOnDisk == 0xffff ||
                         end.directorySize == 0xffffffff || end.directoryOffset == 0xffffffff ||
                         end.disk == 0xffff || end.directoryDisk == 0xffff;
  unsigned char locator[kLocatorSize];
  const bool hasLocator = end.position >= kLocatorSize &&
                          file.readAt(end.position - kLocatorSize, locator, kLocatorSize) &&
                          le32(locator) == kZip64LocatorSignature;
  if (!hasLocator) {
    // An archive of exactly 65535 entries may saturate without zip64.
    return true;
  }
  // The locator names the disk of the zip64 end record and the number of
  // disks; some writers give 0 disks for one.
  if (le32(locator + 4) != 0 || le32(locator + 16) > 1) {
    problems.push_back(error(Code::kMultiDisk, -1, archive,
                             "zip64 locator names disk " + std::to_string(le32(locator + 4)) +
                                 " of " + std::to_string(le32(locator + 16))));
  }
  const uint64_t position = le64(locator + 8);
  unsigned char record[kZip64EndSize];
  if (position + kZip64EndSize > end.position - kLocatorSize ||
      !file.readAt(position, record, kZip64EndSize) || le32(record) != kZip64EndSignature) {
    problems.push_back(error(Code::kZip64EndRecord, -1, archive,
                             "zip64 end record not found where its locator points"));
    return !saturated;
  }
  EndRecord wide = end;
  wide.zip64 = true;
  wide.zip64Position = position;
  // The size field counts the record after its first 12 bytes.
  const uint64_t recordSize = le64(record + 4);
  wide.zip64End = recordSize > file.size() ? file.size() + 1 : position + 12 + recordSize;
  wide.disk = le32(record + 16);
  wide.directoryDisk = le32(record + 20);
  wide.entriesOnDisk = le64(record + 24);
  wide.entries = le64(record + 32);
  wide.directorySize = le64(record + 40);
  wide.directoryOffset = le64(record + 48);
  auto agrees = [](uint64_t narrow, uint64_t full, uint64_t saturation) {
    return narrow == saturation || narrow == full;
  };
  // Each classic field must be the zip64 one or the escape: a reader that
  // ignores the zip64 record must not find another disk or entry count.
  if (!agrees(end.disk, wide.disk, 0xffff) ||
      !agrees(end.directoryDisk, wide.directoryDisk, 0xffff) ||
      !agrees(end.entries, wide.entries, 0xffff) ||
      !agrees(end.entriesOnDisk, wide.entriesOnDisk, 0xffff) ||
      !agrees(end.directorySize, wide.directorySize, 0xffffffff) ||
      !agrees(end.directoryOffset, wide.directoryOffset, 0xffffffff)) {
    problems.push_back(error(Code::kZip64EndRecord, -1, archive,
                             "zip64 end record disagrees with the end record"));
  }
  end = wide;
  return true;
}

// Reads one directory entry at `pos`; `overrun` is the header id of an
// extra block that runs past its field, if any.
bool readEntry(const std::vector<unsigned char>& dir, size_t& pos, CentralEntry& entry,
               std::optional<uint16_t>& overrun) {
  if (pos + kCentralSize > dir.size()) return false;
  const unsigned char* p = dir.data() + pos;
  if (le32(p) != kCentralSignature) return false;
  const size_t nameLength = le16(p + 28), extraLength = le16(p + 30), commentLength = le16(p + 32);
  if (pos + kCentralSize + nameLength + extraLength + commentLength > dir.size()) return false;
  entry.versionMadeBy = le16(p + 4);
  entry.flags = le16(p + 8);
  entry.method = le16(p + 10);
  entry.dosTime = le16(p + 12);
  entry.dosDate = le16(p + 14);
  entry.crc = le32(p + 16);
  entry.compressedSize = le32(p + 20);
  entry.size = le32(p + 24);
  entry.diskStart = le16(p + 34);
  entry.externalAttributes = le32(p + 38);
  entry.localOffset = le32(p + 42);
  const char* text = reinterpret_cast<const char*>(p + kCentralSize);
  entry.headerName.assign(text, nameLength);
  entry.extra.assign(text + nameLength, extraLength);
  entry.comment.assign(text + nameLength + extraLength, commentLength);
  const std::string& extra = entry.extra;
  entry.name = unicodePathName(extra, entry.headerName);
  overrun = overrunningExtraBlock(extra);
  const Zip64Fields need{entry.size == 0xffffffff, entry.compressedSize == 0xffffffff,
                         entry.localOffset == 0xffffffff, entry.diskStart == 0xffff};
  pos += kCentralSize + nameLength + extraLength + commentLength;
  return applyZip64Extra(extra, need, entry.size, entry.compressedSize, entry.localOffset,
                         entry.diskStart);
}

}  // namespace

std::optional<Layout> readLayout(const ArchiveFile& file, const std::string& archive,
                                 std::vector<Problem>& problems) {
  Layout layout;
  layout.fileSize = file.size();
  std::vector<unsigned char> record;
  if (!findEndRecord(file, archive, layout.end, record, problems)) return std::nullopt;
  if (!readZip64End(file, archive, layout.end, problems)) return std::nullopt;
  EndRecord& end = layout.end;
  if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries) {
    problems.push_back(error(Code::kMultiDisk, -1, archive,
                             "archive spans several disks, which is not supported"));
    return std::nullopt;
  }
  const uint64_t limit = layout.directoryLimit();
  if (end.directoryOffset > limit || end.directorySize > limit - end.directoryOffset) {
    problems.push_back(error(Code::kEndRecord, -1, archive,
                             "central directory offset or size points past the end record"));
    return std::nullopt;
  }
  std::vector<unsigned char> dir(end.directorySize);
  if (!file.readAt(end.directoryOffset, dir.data(), dir.size())) {
    problems.push_back(error(Code::kReadError, -1, archive, "cannot read the central directory"));
    return std::nullopt;
  }
  if (end.entries > 0 && (dir.size() < 4 || le32(dir.data()) != kCentralSignature)) {
    problems.push_back(
        error(Code::kEndRecord, -1, archive,
              "no central directory at offset " + std::to_string(end.directoryOffset)));
    return std::nullopt;
  }
  size_t pos = 0;
  // Bounded by the directory's bytes, so a forged entry count cannot make
  // this allocate or loop beyond what the file holds.
  for (uint64_t i = 0; i < end.entries; ++i) {
    CentralEntry entry;
    std::optional<uint16_t> overrun;
    if (!readEntry(dir, pos, entry, overrun)) {
      problems.push_back(error(Code::kCentralDirectory, -1, archive,
                               "central directory entry " + std::to_string(i + 1) + " of " +
                                   std::to_string(end.entries) + " is damaged or missing"));
      return layout;
    }
    // A reader that walks the blocks differently would find other fields
    // (another name, other sizes) in the bytes past the end.
    if (overrun) {
      problems.push_back(
          error(Code::kCentralDirectory, static_cast<int64_t>(i), entry.name,
                "extra field block " + hex(*overrun, 4) + " runs past the end of the extra field"));
    }
    if (entry.diskStart != 0) {
      problems.push_back(error(Code::kMultiDisk, static_cast<int64_t>(i), entry.name,
                               "entry starts on another disk"));
    }
    layout.entries.push_back(std::move(entry));
  }
  if (pos != dir.size()) {
    problems.push_back(error(
        Code::kEndRecord, -1, archive,
        "central directory size disagrees with its " + std::to_string(end.entries) + " entries"));
  }
  return layout;
}

}  // namespace pkunzip

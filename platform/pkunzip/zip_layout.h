// The raw layout of a ZIP file: end record, zip64 end record and central
// directory, read straight from the bytes.
//
// The test needs to know where every entry lies in the file and every
// header field as stored (to hold the local headers against the central
// directory), so this reader keeps every offset. It reads only headers;
// entry_data.h reads the entry data from the offsets found here.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/report.h"

namespace pkunzip {

// Positional reads of an open archive file, or of an archive held in
// memory (one the scanner found inside another file).
class ArchiveFile {
 public:
  ArchiveFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // `bytes` must outlive the ArchiveFile.
  explicit ArchiveFile(std::string_view bytes)
      : fd_(-1), size_(bytes.size()), memory_(bytes.data()) {}
  uint64_t size() const { return size_; }
  // Reads exactly `length` bytes at `offset`; false when the file holds
  // fewer or the read fails.
  bool readAt(uint64_t offset, void* buffer, size_t length) const;

 private:
  int fd_;
  uint64_t size_;
  const char* memory_ = nullptr;
};

struct CentralEntry {
  // The entry's name: the UTF-8 name of an Info-ZIP Unicode Path field
  // (0x7075) when the field is valid and its CRC-32 matches the header's
  // name, else the header's name bytes as stored.
  std::string name;
  std::string headerName;  // the name bytes of the header itself
  std::string extra;       // the extra field as stored
  std::string comment;     // the file comment as stored
  uint16_t versionMadeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t diskStart = 0;
  uint32_t externalAttributes = 0;
  uint64_t localOffset = 0;

  // Traditional (bit 0) or strong (bit 6) encryption: either way the data
  // cannot be read without a password.
  bool encrypted() const { return (flags & 0x0041) != 0; }
  // The host system that made the entry (the high byte of "version made
  // by"): 3 is Unix, 0 DOS.
  uint8_t madeBy() const { return static_cast<uint8_t>(versionMadeBy >> 8); }
  // The DOS date and time as local time.
  std::time_t modified() const;
  // A directory: a name ending in a slash, or an entry that an MS-DOS host
  // marked with the directory attribute (0x10), which such archivers give
  // without a slash.
  bool isDirectory() const;
};

struct EndRecord {
  uint64_t position = 0;       // offset of the end record
  uint64_t archiveEnd = 0;     // end of the end record and its comment
  uint64_t zip64Position = 0;  // offset of the zip64 end record, if any
  uint64_t zip64End = 0;       // where that record ends by its own size field
  bool zip64 = false;
  uint32_t disk = 0;
  uint32_t directoryDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t entries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
};

struct Layout {
  uint64_t fileSize = 0;
  EndRecord end;
  std::vector<CentralEntry> entries;
  // Where the directory (or the zip64 end record) must end for the
  // archive to hold no unexplained bytes: the end record's position.
  uint64_t directoryLimit() const { return end.zip64 ? end.zip64Position : end.position; }
};

// Reads the end record, the zip64 end record and the central directory.
// Adds a problem for everything inconsistent found on the way (E03 no end
// record, E04 end record, E05 directory entry, E06 zip64, E21 spanned,
// W02 trailing bytes). Returns no layout when the central directory
// cannot be read at all; a partly damaged directory gives the entries
// read before the damage.
std::optional<Layout> readLayout(const ArchiveFile& file, const std::string& archiveName,
                                 std::vector<Problem>& problems);

// Little-endian field access, shared with the local header checks.
uint16_t le16(const unsigned char* p);
uint32_t le32(const unsigned char* p);
uint64_t le64(const unsigned char* p);

}  // namespace pkunzip

namespace pkunzip {

// Values from a zip64 extended information field (header id 0x0001).
// Only the fields whose 32-bit (or 16-bit) value was saturated are
// present, in this order; the flags say which to take.
struct Zip64Fields {
  bool size = false, compressedSize = false, localOffset = false, diskStart = false;
};
// Replaces the saturated values from the zip64 field found in `extra`;
// false when such a field is needed but missing or too short.
bool applyZip64Extra(const std::string& extra, Zip64Fields need, uint64_t& size,
                     uint64_t& compressedSize, uint64_t& localOffset, uint32_t& diskStart);

// The name an Info-ZIP Unicode Path field (0x7075) in `extra` gives: only
// a version 1 field whose CRC-32 is that of `headerName` and whose name is
// valid, non-empty UTF-8; otherwise `headerName` itself.
std::string unicodePathName(const std::string& extra, const std::string& headerName);

// Whether `extra` holds a block with header id `id`.
bool hasExtraBlock(const std::string& extra, uint16_t id);

// The name a header gives, as UTF-8: that of its valid Unicode Path field
// (unicodePathName), else its bytes, read as UTF-8 when general-purpose
// bit 11 is set and as code page 437 otherwise. Two headers name one file
// when these agree, however each of them spells it.
std::string unicodeName(const std::string& extra, const std::string& headerName, uint16_t flags);

// The header id of the first block (header id and data size) in `extra`
// whose data runs past the end of the extra field; none when every block
// fits. Fewer than four bytes left at the end are no block and are let
// be: some writers pad the field, and no reader takes them for data.
std::optional<uint16_t> overrunningExtraBlock(const std::string& extra);

}  // namespace pkunzip

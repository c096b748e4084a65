#include "platform/scan/archive_format.h"

#include <cstdint>
#include <string>

namespace scan {
namespace {

bool at(std::string_view bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

std::uint8_t byte(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// A tar header block: its checksum field (octal, blank or NUL ended) is
// the sum of the block's bytes with that field counted as blanks. Holds
// for every tar dialect, the old one without a magic included.
bool tarHeader(std::string_view bytes) {
  constexpr std::size_t kBlock = 512, kChecksum = 148, kChecksumWidth = 8;
  if (bytes.size() < kBlock) return false;
  std::uint32_t stated = 0;
  std::size_t i = kChecksum;
  while (i < kChecksum + kChecksumWidth && bytes[i] == ' ') ++i;
  const std::size_t digits = i;
  for (; i < kChecksum + kChecksumWidth && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
    stated = stated * 8 + static_cast<std::uint32_t>(bytes[i] - '0');
  }
  if (i == digits) return false;
  for (; i < kChecksum + kChecksumWidth; ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\0') return false;
  }
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < kBlock; ++k) {
    sum += k >= kChecksum && k < kChecksum + kChecksumWidth ? ' ' : byte(bytes, k);
  }
  // The name must not be empty: a block of blanks is no header.
  return sum == stated && bytes[0] != '\0';
}

// Binary cpio: the magic 070707 as a 16-bit word in either byte order,
// and the name (its size in the header) ending in NUL where it says.
bool binaryCpio(std::string_view bytes) {
  constexpr std::size_t kHeader = 26;
  if (bytes.size() < kHeader) return false;
  const bool little = byte(bytes, 0) == 0xC7 && byte(bytes, 1) == 0x71;
  const bool big = byte(bytes, 0) == 0x71 && byte(bytes, 1) == 0xC7;
  if (!little && !big) return false;
  const std::size_t nameSize =
      little ? byte(bytes, 20) | byte(bytes, 21) << 8 : byte(bytes, 20) << 8 | byte(bytes, 21);
  return nameSize >= 2 && kHeader + nameSize <= bytes.size() &&
         bytes[kHeader + nameSize - 1] == '\0';
}

// Unix compress: 1F 9D, then the largest code width (9 to 16 bits) with
// the block mode bit, the other two bits clear.
bool unixCompress(std::string_view bytes) {
  if (bytes.size() < 3 || !at(bytes, 0, "\x1F\x9D")) return false;
  const std::uint8_t flags = byte(bytes, 2);
  const int bits = flags & 0x1F;
  return (flags & 0x60) == 0 && bits >= 9 && bits <= 16;
}

// LHA: a header whose method at offset 2 is "-lh?-" or "-lz?-".
bool lha(std::string_view bytes) {
  return bytes.size() >= 22 && bytes[2] == '-' && bytes[3] == 'l' &&
         (bytes[4] == 'h' || bytes[4] == 'z') && bytes[6] == '-';
}

}  // namespace

ArchiveFormat archiveFormatOf(std::string_view bytes) {
  if (at(bytes, 0, std::string_view("7z\xBC\xAF\x27\x1C", 6))) return ArchiveFormat::kSevenZip;
  if (at(bytes, 0, std::string_view("Rar!\x1A\x07\x00", 7)) ||
      at(bytes, 0, std::string_view("Rar!\x1A\x07\x01\x00", 8))) {
    return ArchiveFormat::kRar;
  }
  if (at(bytes, 0, "!<arch>\n")) return ArchiveFormat::kAr;
  if (at(bytes, 0, std::string_view("MSCF\0\0\0\0", 8))) return ArchiveFormat::kCab;
  if (at(bytes, 0, "xar!")) return ArchiveFormat::kXar;
  if (at(bytes, 0, "070707") || at(bytes, 0, "070701") || at(bytes, 0, "070702") ||
      binaryCpio(bytes)) {
    return ArchiveFormat::kCpio;
  }
  if (unixCompress(bytes)) return ArchiveFormat::kCompress;
  if (at(bytes, 257, "ustar") || tarHeader(bytes)) return ArchiveFormat::kTar;
  // The primary volume descriptor of the first session, at 32 KiB.
  for (std::size_t offset : {0x8001u, 0x8801u, 0x9001u}) {
    if (at(bytes, offset, "CD001")) return ArchiveFormat::kIso9660;
  }
  if (lha(bytes)) return ArchiveFormat::kLha;
  return ArchiveFormat::kNone;
}

const char* archiveDescription(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kTar:
      return "a tar archive";
    case ArchiveFormat::kAr:
      return "an ar archive";
    case ArchiveFormat::kCpio:
      return "a cpio archive";
    case ArchiveFormat::kIso9660:
      return "an ISO 9660 image";
    case ArchiveFormat::kCab:
      return "a cabinet archive";
    case ArchiveFormat::kLha:
      return "an LHA archive";
    case ArchiveFormat::kRar:
      return "a RAR archive";
    case ArchiveFormat::kSevenZip:
      return "a 7z archive";
    case ArchiveFormat::kXar:
      return "a xar archive";
    case ArchiveFormat::kCompress:
      return "Unix compress data";
    case ArchiveFormat::kNone:
      break;
  }
  return "an archive";
}

bool tarHeaderBlock(std::string_view block) { return tarHeader(block); }

const char* unopenedFormatOf(std::string_view bytes) {
  // ARJ: 60 EA and a basic header of at most 2600 bytes.
  if (bytes.size() >= 4 && byte(bytes, 0) == 0x60 && byte(bytes, 1) == 0xEA &&
      (byte(bytes, 2) | byte(bytes, 3) << 8) <= 2600 && (byte(bytes, 2) | byte(bytes, 3)) != 0) {
    return "an ARJ archive";
  }
  if (at(bytes, 0, "ZOO ") && at(bytes, 20, "\xDC\xA7\xC4\xFD")) return "a ZOO archive";
  if (at(bytes, 7, "**ACE**")) return "an ACE archive";
  return nullptr;
}

}  // namespace scan

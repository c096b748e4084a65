#include "platform/pkunzip/structure_check.h"

#include <algorithm>

#include "platform/pkunzip/stray_records.h"

namespace pkunzip {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kLocalSize = 30;

int64_t at(size_t index) { return static_cast<int64_t>(index); }

constexpr uint16_t kEncryptionBits = 0x0041;  // bit 0 traditional, bit 6 strong
// The general-purpose bits that change how an entry's data is read or what
// its name means, and so must be the same in both headers: bit 3 (sizes
// in a data descriptor), bit 5 (patch data), bit 11 (UTF-8 name), bit 13
// (masked local header). Bits 1 and 2 count only where the method gives
// them a meaning for the decoder: implode (dictionary size, number of
// trees) and LZMA (bit 1, the end mark); for deflate they only record the
// level the writer chose. The rest are unused or reserved.
uint16_t readingBits(uint16_t method) {
  constexpr uint16_t kAlways = 0x0008 | 0x0020 | 0x0800 | 0x2000;
  switch (method) {
    case 6:
      return kAlways | 0x0006;
    case 14:
      return kAlways | 0x0002;
    default:
      return kAlways;
  }
}

std::string bitNames(uint16_t bits, uint16_t method) {
  std::string out;
  auto name = [&](uint16_t mask, const char* text) {
    if ((bits & mask) == 0) return;
    if (!out.empty()) out += ", ";
    out += text;
  };
  name(0x0006, method == 6 ? "bits 1-2 (implode dictionary and trees)" : "bit 1 (LZMA end mark)");
  name(0x0008, "bit 3 (data descriptor)");
  name(0x0020, "bit 5 (patch data)");
  name(0x0800, "bit 11 (UTF-8 name)");
  name(0x2000, "bit 13 (masked local header)");
  return out;
}

// Compares the flags, method and name the local header gives with the
// central directory's.
void compareLocalFields(const CentralEntry& entry, size_t index, uint16_t flags, uint16_t method,
                        const std::string& name, const std::string& extra,
                        std::vector<Problem>& problems) {
  if (name != entry.headerName) {
    problems.push_back(
        error(Code::kLocalName, at(index), entry.name, "local header names another file"));
  } else if (unicodeName(extra, name, flags) !=
             unicodeName(entry.extra, entry.headerName, entry.flags)) {
    // Each header names the entry by its Unicode Path field when that is
    // valid, else by its own bytes (code page 437 without bit 11): a field
    // in one header only that names another file, or two fields that
    // differ, give a reader of each header another name.
    problems.push_back(error(Code::kLocalName, at(index), entry.name,
                             "local header names another file (Unicode Path field)"));
  }
  if (method != entry.method) {
    problems.push_back(error(Code::kLocalMethod, at(index), entry.name,
                             "local header gives method " + std::to_string(method) + ", not " +
                                 std::to_string(entry.method)));
  }
  if ((flags & kEncryptionBits) != (entry.flags & kEncryptionBits)) {
    problems.push_back(error(Code::kLocalMethod, at(index), entry.name,
                             "local header gives another encryption flag"));
  }
  const uint16_t differ = (flags ^ entry.flags) & readingBits(entry.method);
  if (differ != 0) {
    problems.push_back(error(Code::kLocalFlags, at(index), entry.name,
                             "local header flags " + hex(flags, 4) +
                                 " differ from the directory's " + hex(entry.flags, 4) + " in " +
                                 bitNames(differ, entry.method)));
  }
}

// The data descriptor after an entry's data: an optional signature, the
// CRC-32, then the sizes, 8 bytes each when either header has a zip64
// extra field (as the ZIP note has it) and otherwise 4. Writers differ
// there, so without a zip64 field an 8-byte reading that agrees with the
// directory is taken too, when it is the one that ends at the next header
// or the 4-byte one does not agree. Sets `span.end` past it.
enum class DescriptorSizes { kFourOrEight, kEight };
void checkDescriptor(const ArchiveFile& file, const CentralEntry& entry, size_t index,
                     DescriptorSizes sizes, uint64_t dataLimit, EntrySpan& span,
                     std::vector<Problem>& problems) {
  unsigned char d[28] = {};
  const uint64_t room = dataLimit - span.dataEnd;
  const size_t length = room < sizeof d ? static_cast<size_t>(room) : sizeof d;
  file.readAt(span.dataEnd, d, length);
  const size_t skip = (length >= 4 && le32(d) == kDescriptorSignature) ? 4 : 0;
  const unsigned char* q = d + skip;
  const bool narrow = sizes == DescriptorSizes::kFourOrEight && skip + 12 <= length &&
                      le32(q) == entry.crc && le32(q + 4) == entry.compressedSize &&
                      le32(q + 8) == entry.size;
  const bool wide = skip + 20 <= length && le32(q) == entry.crc &&
                    le64(q + 4) == entry.compressedSize && le64(q + 12) == entry.size;
  // The next header: a local header, the central directory, or its start.
  auto endsAtHeader = [&](size_t offset) {
    if (span.dataEnd + offset == dataLimit) return true;
    if (offset + 4 > length) return false;
    const uint32_t next = le32(d + offset);
    return next == kLocalSignature || next == kCentralSignature;
  };
  if (narrow && (!wide || endsAtHeader(skip + 12) || !endsAtHeader(skip + 20))) {
    span.end = span.dataEnd + skip + 12;
  } else if (wide) {
    span.end = span.dataEnd + skip + 20;
  } else {
    problems.push_back(error(Code::kDataDescriptor, at(index), entry.name,
                             "data descriptor missing or disagrees with the central directory"));
  }
}

// Reads the local header of `entry` and compares it with the central
// directory. Fills `span` when the header is sound.
void checkLocalHeader(const ArchiveFile& file, const Layout& layout, size_t index, EntrySpan& span,
                      std::vector<Problem>& problems) {
  const CentralEntry& entry = layout.entries[index];
  const uint64_t dataLimit = layout.end.directoryOffset;
  unsigned char fixed[kLocalSize];
  if (entry.localOffset + kLocalSize > dataLimit ||
      !file.readAt(entry.localOffset, fixed, kLocalSize) || le32(fixed) != kLocalSignature) {
    problems.push_back(error(Code::kLocalHeader, at(index), entry.name,
                             "no local header at offset " + std::to_string(entry.localOffset)));
    return;
  }
  const size_t nameLength = le16(fixed + 26), extraLength = le16(fixed + 28);
  std::string variable(nameLength + extraLength, '\0');
  if (entry.localOffset + kLocalSize + variable.size() > dataLimit ||
      !file.readAt(entry.localOffset + kLocalSize, variable.data(), variable.size())) {
    problems.push_back(
        error(Code::kLocalHeader, at(index), entry.name, "local header runs past the entry data"));
    return;
  }
  const std::string extra = variable.substr(nameLength);
  reportStrayRecordInExtra(extra, "its local extra field", at(index), entry.name, problems);
  if (const auto overrun = overrunningExtraBlock(extra)) {
    problems.push_back(error(
        Code::kLocalHeader, at(index), entry.name,
        "local extra field block " + hex(*overrun, 4) + " runs past the end of the extra field"));
  }
  const uint16_t flags = le16(fixed + 6), method = le16(fixed + 8);
  compareLocalFields(entry, index, flags, method, variable.substr(0, nameLength), extra, problems);
  uint32_t crc = le32(fixed + 14);
  uint64_t compressed = le32(fixed + 18), size = le32(fixed + 22), unusedOffset = 0;
  uint32_t unusedDisk = 0;
  const bool zip64FieldsParsed =
      applyZip64Extra(extra, Zip64Fields{size == 0xffffffff, compressed == 0xffffffff}, size,
                      compressed, unusedOffset, unusedDisk);
  const bool descriptor = (flags & 0x0008) != 0;
  // With a data descriptor the local values are commonly zero; only values
  // actually given must agree.
  const bool differs = descriptor ? (crc != 0 && crc != entry.crc) ||
                                        (compressed != 0 && compressed != entry.compressedSize) ||
                                        (size != 0 && size != entry.size)
                                  : !zip64FieldsParsed || crc != entry.crc ||
                                        compressed != entry.compressedSize || size != entry.size;
  if (differs) {
    problems.push_back(
        error(Code::kLocalSizes, at(index), entry.name, "local header gives another CRC or size"));
  }
  span.dataStart = entry.localOffset + kLocalSize + variable.size();
  if (entry.compressedSize > dataLimit - span.dataStart) {
    problems.push_back(error(Code::kPastEnd, at(index), entry.name,
                             "entry data reaches past the end of the archive data"));
    return;
  }
  span.dataEnd = span.dataStart + entry.compressedSize;
  span.end = span.dataEnd;
  span.localHeaderSound = true;
  if (!descriptor) return;
  constexpr uint16_t kZip64Block = 0x0001;
  const bool zip64 = hasExtraBlock(extra, kZip64Block) || hasExtraBlock(entry.extra, kZip64Block);
  checkDescriptor(file, entry, index,
                  zip64 ? DescriptorSizes::kEight : DescriptorSizes::kFourOrEight, dataLimit, span,
                  problems);
}

// Sorts the sound spans by offset and walks them once: a span that starts
// before the furthest end seen so far overlaps; a gap is unexplained data.
void checkPlacement(const ArchiveFile& file, const Layout& layout, const std::string& archive,
                    StructureReport& report, std::vector<Problem>& problems) {
  // Bytes no part explains are W06 already; a record signature among them
  // is E25 as well, since a reader may take it.
  auto searchGap = [&](uint64_t begin, uint64_t end, int64_t entry, const std::string& subject) {
    if (const auto hit = findRecordSignatureIn(file, begin, end)) {
      problems.push_back(error(Code::kStrayRecord, entry, subject,
                               std::string(hit->kind) + " signature in unexplained bytes, at " +
                                   "offset " + std::to_string(begin + hit->offset)));
    }
  };
  std::vector<size_t> order;
  for (size_t i = 0; i < report.spans.size(); ++i) {
    if (report.spans[i].localHeaderSound) order.push_back(i);
  }
  auto start = [&](size_t i) { return layout.entries[i].localOffset; };
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return start(a) != start(b) ? start(a) < start(b) : a < b; });
  uint64_t reach = 0;
  size_t reacher = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    EntrySpan& span = report.spans[i];
    if (k == 0 && start(i) > 0) {
      problems.push_back(warning(Code::kBytesBefore, -1, archive,
                                 std::to_string(start(i)) + " bytes before the first entry"));
    } else if (k > 0 && start(i) < reach) {
      span.overlaps = report.spans[reacher].overlaps = report.anyOverlap = true;
      problems.push_back(error(Code::kOverlap, at(i), layout.entries[i].name,
                               "entry overlaps the data of " + layout.entries[reacher].name));
    } else if (k > 0 && start(i) > reach) {
      problems.push_back(
          warning(Code::kUnaccountedBytes, at(i), layout.entries[i].name,
                  std::to_string(start(i) - reach) + " unexplained bytes before this entry"));
      searchGap(reach, start(i), at(i), layout.entries[i].name);
    }
    if (span.end > reach) {
      reach = span.end;
      reacher = i;
    }
  }
  const uint64_t directory = layout.end.directoryOffset;
  if (order.empty() && directory > 0) {
    problems.push_back(warning(Code::kBytesBefore, -1, archive,
                               std::to_string(directory) + " bytes before the central directory"));
  } else if (!order.empty() && reach < directory) {
    problems.push_back(warning(
        Code::kUnaccountedBytes, -1, archive,
        std::to_string(directory - reach) + " unexplained bytes before the central directory"));
    searchGap(reach, directory, -1, archive);
  }
  const uint64_t directoryEnd = directory + layout.end.directorySize;
  if (directoryEnd < layout.directoryLimit()) {
    problems.push_back(warning(Code::kUnaccountedBytes, -1, archive,
                               std::to_string(layout.directoryLimit() - directoryEnd) +
                                   " unexplained bytes after the central directory"));
    searchGap(directoryEnd, layout.directoryLimit(), -1, archive);
  }
}

}  // namespace

StructureReport checkStructure(const ArchiveFile& file, const Layout& layout,
                               const std::string& archiveName, std::vector<Problem>& problems) {
  StructureReport report;
  report.spans.resize(layout.entries.size());
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    checkLocalHeader(file, layout, i, report.spans[i], problems);
  }
  checkPlacement(file, layout, archiveName, report, problems);
  checkStrayRecords(file, layout, archiveName, problems);
  return report;
}

}  // namespace pkunzip

#include "platform/pkunzip/stray_records.h"

#include <cstring>

namespace pkunzip {

namespace {

constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndFixedSize = 56;
constexpr size_t kPieceSize = 256 * 1024;

int64_t at(size_t index) { return static_cast<int64_t>(index); }

}  // namespace

std::optional<RecordSignature> findRecordSignature(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (p[i] != 'P' || p[i + 1] != 'K') continue;
    const char* kind = nullptr;
    if (p[i + 2] == 5 && p[i + 3] == 6) kind = "end of central directory record";
    if (p[i + 2] == 6 && p[i + 3] == 6) kind = "zip64 end record";
    if (p[i + 2] == 6 && p[i + 3] == 7) kind = "zip64 locator";
    if (p[i + 2] == 1 && p[i + 3] == 2) kind = "central directory header";
    if (kind != nullptr) return RecordSignature{i, kind};
  }
  return std::nullopt;
}

std::optional<RecordSignature> findRecordSignatureIn(const ArchiveFile& file, uint64_t begin,
                                                     uint64_t end) {
  if (end > file.size()) end = file.size();
  std::string piece;
  // Each piece repeats the last three bytes of the one before, so that a
  // signature across two pieces is found.
  for (uint64_t start = begin; start < end;) {
    const uint64_t length = end - start < kPieceSize ? end - start : kPieceSize;
    piece.resize(static_cast<size_t>(length));
    if (!file.readAt(start, piece.data(), piece.size())) return std::nullopt;
    if (auto hit = findRecordSignature(piece)) {
      hit->offset += start - begin;
      return hit;
    }
    if (start + length >= end) break;
    start += length - 3;
  }
  return std::nullopt;
}

void reportStrayRecord(std::string_view bytes, const char* where, int64_t entry,
                       const std::string& subject, std::vector<Problem>& problems) {
  if (const auto hit = findRecordSignature(bytes)) {
    problems.push_back(error(Code::kStrayRecord, entry, subject,
                             std::string(hit->kind) + " signature in " + where));
  }
}

void reportStrayRecordInExtra(const std::string& extra, const char* where, int64_t entry,
                              const std::string& subject, std::vector<Problem>& problems) {
  std::string searched = extra;
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  for (size_t pos = 0; pos + 4 <= extra.size();) {
    const uint16_t id = le16(p + pos);
    const size_t length = le16(p + pos + 2);
    if (length > extra.size() - pos - 4) break;  // E05 or E07: searched whole
    if (id == 0x0001 || id == 0x000a || id == 0x5455 || id == 0x7875) {
      std::memset(searched.data() + pos + 4, 0, length);
    }
    pos += 4 + length;
  }
  reportStrayRecord(searched, where, entry, subject, problems);
}

void checkStrayRecords(const ArchiveFile& file, const Layout& layout, const std::string& archive,
                       std::vector<Problem>& problems) {
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    const CentralEntry& entry = layout.entries[i];
    reportStrayRecord(entry.headerName, "its name", at(i), entry.name, problems);
    reportStrayRecordInExtra(entry.extra, "its extra field", at(i), entry.name, problems);
    reportStrayRecord(entry.comment, "its file comment", at(i), entry.name, problems);
  }
  const EndRecord& end = layout.end;
  if (end.zip64) {
    // zipfile reads the zip64 end record 56 bytes before the locator,
    // other readers where the locator points: only a record that ends
    // right at the locator, with no extensible data, is the same for both
    // (and extensible data that holds no record leaves zipfile nothing
    // else to take).
    const uint64_t locator = end.position - kLocatorSize;
    if (end.zip64End != locator) {
      problems.push_back(warning(Code::kZip64Locator, -1, archive,
                                 "zip64 locator at offset " + std::to_string(locator) +
                                     " does not follow the zip64 end record it points at " +
                                     std::to_string(end.zip64Position)));
    }
    const uint64_t extensible = end.zip64Position + kZip64EndFixedSize;
    if (const auto hit = findRecordSignatureIn(file, extensible, locator)) {
      problems.push_back(error(Code::kStrayRecord, -1, archive,
                               std::string(hit->kind) + " signature in the zip64 end record's " +
                                   "extensible data, at offset " +
                                   std::to_string(extensible + hit->offset)));
    }
  }
  // A reader that searches backwards for the end record finds any
  // signature after the start of ours first: in the comment, in bytes
  // after it, even across our own fields.
  if (const auto hit = findRecordSignatureIn(file, end.position + 1, layout.fileSize)) {
    problems.push_back(error(Code::kStrayRecord, -1, archive,
                             std::string(hit->kind) + " signature after the end record's, at " +
                                 "offset " + std::to_string(end.position + 1 + hit->offset)));
  }
}

}  // namespace pkunzip

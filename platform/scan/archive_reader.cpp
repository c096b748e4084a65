#include "platform/scan/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

namespace scan {
namespace {

constexpr std::size_t kPiece = 1u << 17;

void supportFormat(archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kTar:
      archive_read_support_format_tar(a);
      break;
    case ArchiveFormat::kAr:
      archive_read_support_format_ar(a);
      break;
    case ArchiveFormat::kCpio:
      archive_read_support_format_cpio(a);
      break;
    case ArchiveFormat::kIso9660:
      archive_read_support_format_iso9660(a);
      break;
    case ArchiveFormat::kCab:
      archive_read_support_format_cab(a);
      break;
    case ArchiveFormat::kLha:
      archive_read_support_format_lha(a);
      break;
    case ArchiveFormat::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case ArchiveFormat::kSevenZip:
      archive_read_support_format_7zip(a);
      break;
    case ArchiveFormat::kXar:
      archive_read_support_format_xar(a);
      break;
    case ArchiveFormat::kCompress:
      archive_read_support_filter_compress(a);
      archive_read_support_format_raw(a);
      break;
    case ArchiveFormat::kNone:
      break;
  }
}

// A warning that says nothing about the archive's structure: a name that
// cannot be shown in the process's character set.
bool harmlessWarning(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr && std::string_view(text).find("can't be converted") != std::string::npos;
}

}  // namespace

ArchiveReader::ArchiveReader(ArchiveFormat format, std::string_view bytes)
    : format_(format), bytes_(bytes), archive_(archive_read_new()) {
  if (archive_ == nullptr) {
    failure_ = "out of memory";
    return;
  }
  supportFormat(archive_, format);
  if (archive_read_open_memory(archive_, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    fail("cannot be opened");
  }
}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

void ArchiveReader::fail(const char* what) {
  const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  failure_ = text != nullptr && *text != '\0' ? text : what;
}

bool ArchiveReader::next(ArchiveMember& member) {
  if (!failure_.empty()) return false;
  archive_entry* entry = nullptr;
  const int rc = archive_read_next_header(archive_, &entry);
  if (rc == ARCHIVE_EOF) return false;
  if (rc != ARCHIVE_OK && !(rc == ARCHIVE_WARN && harmlessWarning(archive_))) {
    fail("a header cannot be read");
    return false;
  }
  if (format_ == ArchiveFormat::kCompress &&
      archive_filter_code(archive_, 0) != ARCHIVE_FILTER_COMPRESS) {
    failure_ = "not a Unix compress stream";
    return false;
  }
  const char* name = archive_entry_pathname(entry);
  member.name = name != nullptr ? name : "";
  // ar gives no file type at all: its members are files.
  const unsigned type = archive_entry_filetype(entry);
  member.regular = type == AE_IFREG || type == 0;
  member.encrypted = archive_entry_is_encrypted(entry) != 0;
  member.sizeKnown = archive_entry_size_is_set(entry) != 0;
  member.size = member.sizeKnown && archive_entry_size(entry) > 0
                    ? static_cast<std::uint64_t>(archive_entry_size(entry))
                    : 0;
  return true;
}

bool ArchiveReader::readData(const ExpandedSink& sink) {
  std::vector<char> piece(kPiece);
  for (;;) {
    const la_ssize_t got = archive_read_data(archive_, piece.data(), piece.size());
    if (got == 0) return true;
    if (got < 0) {
      fail("the data cannot be read");
      return false;
    }
    if (!sink(piece.data(), static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace scan

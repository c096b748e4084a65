// The members of an archive held in memory, read with libarchive: tar
// (pax and GNU headers), ar, cpio, ISO 9660, cabinet, LHA, RAR, 7z, xar,
// and the one stream of a Unix compress file.
//
// Each reader is given the one format its content showed
// (archive_format.h) and no decompression filter but that of Unix
// compress: a compressed tar is expanded by the stream's own reader
// (stream_expand.h) and the tar found in the expansion read here in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scan/archive_format.h"
#include "platform/scan/stream_expand.h"

struct archive;
struct archive_entry;

namespace scan {

struct ArchiveMember {
  std::string name;
  bool regular = false;    // a file with data (not a directory, link or device)
  bool encrypted = false;  // its data or its metadata cannot be read without a password
  std::uint64_t size = 0;  // as declared; 0 when not known
  bool sizeKnown = false;
};

class ArchiveReader {
 public:
  // Opens `bytes` (kept, not copied) as an archive of `format`.
  ArchiveReader(ArchiveFormat format, std::string_view bytes);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next member's header; false at the end of the archive or when it
  // cannot be read (failure() then says why).
  bool next(ArchiveMember& member);
  // Hands the current member's data to `sink`: false when the data cannot
  // be read (failure() says why) or the sink refused more (failure() empty).
  bool readData(const ExpandedSink& sink);
  // Why the archive cannot be read; empty while it can.
  const std::string& failure() const { return failure_; }

 private:
  void fail(const char* what);

  ArchiveFormat format_;
  std::string_view bytes_;
  archive* archive_ = nullptr;
  std::string failure_;
};

// Where the headers of a tar archive disagree about the size of an
// entry (a pax size beside another ustar size: readers that take the one
// or the other find different members), as a reason ("the pax size and
// the ustar size of NAME differ"); empty when they agree. The walk stops
// quietly at a header it cannot read: libarchive reports that.
std::string tarSizesDisagree(std::string_view tar);

}  // namespace scan

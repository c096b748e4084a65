// Record signatures where a reader could take a record from.
//
// Readers find an archive's directory in different ways: Python's zipfile
// and Info-ZIP unzip take the last end record signature in the file's last
// 64 KiB, zipfile takes the zip64 end record 56 bytes before its locator,
// others follow the locator's offset or the end record's. A second end
// record, zip64 end record, zip64 locator or central directory header
// signature in a place that holds no record of ours (the archive comment,
// the zip64 end record's extensible data, a name, an extra field or a file
// comment, bytes between the parts, bytes after the end record) can give
// one of them another directory, and files the test never saw. Such a
// signature is damage (E25).
//
// Entry data is not searched: every reader takes an entry's data by the
// offsets of its headers, and the last end record signature of the file is
// ours, so a signature inside compressed or stored data is never read as
// a record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

struct RecordSignature {
  uint64_t offset = 0;    // from the start of the bytes searched
  const char* kind = "";  // "end of central directory record", ...
};

// The first end record, zip64 end record, zip64 locator or central
// directory header signature in `bytes`.
std::optional<RecordSignature> findRecordSignature(std::string_view bytes);

// The same in the file's bytes from `begin` to `end`, read in pieces, so
// that a large span takes little memory. A read error counts as no hit;
// the structure check reports unreadable parts on its own.
std::optional<RecordSignature> findRecordSignatureIn(const ArchiveFile& file, uint64_t begin,
                                                     uint64_t end);

// E25 for a signature in `bytes`, which are the `where` of entry `entry`
// (-1 for the archive as a whole, then named `subject`).
void reportStrayRecord(std::string_view bytes, const char* where, int64_t entry,
                       const std::string& subject, std::vector<Problem>& problems);

// The same for an extra field. The data of the blocks that hold numbers
// every reader takes by their fixed layout (zip64 sizes and offsets 0x0001,
// NTFS times 0x000a, Unix times 0x5455, Unix owners 0x7875) is left out:
// a size of 0x02014b50 bytes there is a number, never a record.
void reportStrayRecordInExtra(const std::string& extra, const char* where, int64_t entry,
                              const std::string& subject, std::vector<Problem>& problems);

// Checks what lies outside the entries and the central directory's fixed
// fields: each directory entry's name, extra field and comment (E25); the
// zip64 end record, which must end right where its locator starts (W09),
// and its extensible data (E25); the end record's comment and everything
// after the end record's signature (E25).
void checkStrayRecords(const ArchiveFile& file, const Layout& layout, const std::string& archive,
                       std::vector<Problem>& problems);

}  // namespace pkunzip

// The upload's own bytes: what of the archive the extraction did not hand
// to the engine as files.
//
// Every entry the archiver extracts is scanned as the file it became, so
// its data is not read again in the upload; what only the upload holds is
// the rest: the local headers with their extra fields, data descriptors,
// anything between entries, the central directory with its file comments
// and extra fields, the end records and the archive comment. Those bytes
// are copied, in their order, into one sealed memory file that the engine
// scans as bytes alone (ScanDepth::kBytesOnly), so nothing of the upload
// is expanded twice and the engine's limits apply to what only the
// upload holds, never to the size of its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scan {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // one past the last byte
};

// The ranges of the archive open on `fd` (`size` bytes) outside the data
// of every entry the extraction writes (all but the encrypted ones, whose
// data stays in), in file order. An entry whose local header cannot be
// read keeps its data in; a file the ZIP layout reader cannot read at all
// is one range, the whole file.
std::vector<ByteRange> bytesOutsideEntries(int fd, std::uint64_t size);

// A sealed memory file holding the bytes of `ranges` of `fd`, one after
// another, or a new descriptor of `fd` itself when `ranges` is the whole
// of it (so that a file the layout reader cannot read is never copied
// into memory); -1 with `why` when it cannot be made (or `fd` reads
// short).
int outsideBytesFile(int fd, const std::vector<ByteRange>& ranges, std::string& why);

}  // namespace scan

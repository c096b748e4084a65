// ZIP archives found inside a scanned file, read through the archiver's
// own library (platform/pkunzip): its reading of the end records and
// the central directory (ZIP64 included), its structure check of every
// local header against the directory and of where each entry lies, and
// its expanders. A ZIP the archiver would call damaged, or whose headers
// disagree, is not examined: other extractors may read it otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace scan {

// Whether `bytes` starts like a ZIP archive: a local header, the end
// record of an empty archive, or the mark of a spanned archive.
bool looksLikeZip(std::string_view bytes);

// Where a ZIP archive appended to other bytes starts, found from its end
// record at the end of `bytes` and the central directory it points at:
// the offset of its first byte (0 when its offsets count from the start
// of `bytes`, as for a self-extracting program); none when `bytes` does
// not end in such an archive.
std::optional<std::size_t> appendedZipStart(std::string_view bytes);

}  // namespace scan

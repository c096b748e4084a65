// The test command, "pkunzip -t ARCHIVE".
//
// Output: a heading line, one line per problem (each with its marker), and
// a closing line; nothing for a sound entry. The problems come from the
// structure check (headers, placement), the entry plan (what extraction
// could not write faithfully) and the expansion of every entry's data.
#pragma once

#include <vector>

#include "platform/pkunzip/archive_source.h"
#include "platform/pkunzip/extraction_limits.h"
#include "platform/pkunzip/report.h"
#include "platform/pkunzip/zip_layout.h"

namespace pkunzip {

// Finds every problem of the archive, in output order: archive-wide ones
// first, then by entry.
std::vector<Problem> findProblems(const ArchiveArgument& archive, const ExtractionLimits& limits,
                                  unsigned threads, size_t& entriesTested);

// The same for an archive already open: `file` reads its bytes (a regular
// file, or a memfd holding an archive found inside another), `archiveName`
// names it in archive-wide problems.
std::vector<Problem> findProblemsIn(const ArchiveFile& file, const std::string& archiveName,
                                    const ExtractionLimits& limits, unsigned threads,
                                    size_t& entriesTested);

// Writes the test output; returns the exit status: 0 sound, 1 warnings
// only, 2 errors.
int testArchive(const ArchiveArgument& archive, const ExtractionLimits& limits, unsigned threads,
                Output& out);

}  // namespace pkunzip

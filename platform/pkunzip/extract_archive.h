// The extraction command, "pkunzip -d -o -jhsr ARCHIVE".
//
// Writes every entry below the current directory, re-creating the
// archive's directories (-d), replacing existing files without asking
// (-o), and restoring no attribute (-jhsr): files come out rw for the
// owner. Names are mapped as entry_name.h says and files get the
// 8-character rule. Nothing is expanded from an archive whose entries
// overlap, or whose structure cannot be read; entries the plan refuses
// (entry_plan.h) are left out. Every such case is one line of output.
#pragma once

#include "platform/pkunzip/archive_source.h"
#include "platform/pkunzip/extraction_limits.h"
#include "platform/pkunzip/report.h"

namespace pkunzip {

// Extracts into the host current directory; returns the exit status (0
// all written, 1 some entries left out, 2 nothing extracted).
int extractArchive(const ArchiveArgument& archive, const ExtractionLimits& limits, unsigned threads,
                   Output& out);

}  // namespace pkunzip

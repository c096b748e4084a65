// The integrity test: the archiver's test output "crcchk.lst" searched for
// its 52 warning and error markers.
#pragma once

#include <string_view>

#include "src/run/run.h"

namespace zebscan {

enum class IntegrityVerdict { kIntact, kDamaged };

// Prints "ZEBScan is checking <name> for ZIP errors..", runs "pkunzip -t"
// into "crcchk.lst" and returns damaged when its output holds a marker or
// lacks the archiver's closing line (a test that did not run to its end
// shows nothing about the archive). Notes both in `run.evidence`.
IntegrityVerdict testArchive(Run& run);

// Whether `testOutput` ends a test that ran to its end: it holds the
// archiver's closing line "No problems found: " or "Problems found: ".
bool testRanToItsEnd(std::string_view testOutput);

// Whether the marker lines `testProblems` (ArchiveEvidence) say only that
// the archive ends before its end record or its entries' data ("(E03)",
// "(E11)"), as a transfer cut short leaves it.
bool cutShort(std::string_view testProblems);

// Whether `testOutput` holds any of "PKUNZIP: (W01)" .. "PKUNZIP: (W26)" or
// "PKUNZIP: (E01)" .. "PKUNZIP: (E26)", exactly in this letter case.
bool holdsArchiverMarker(std::string_view testOutput);

}  // namespace zebscan

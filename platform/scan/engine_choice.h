// Which signatures the run's scan service loads:
//
//   ZEBSCAN_SIGNATURES (a database file or directory) when set and not
//   empty; else the system ClamAV database directory (libclamav's own,
//   /var/lib/clamav on Debian) when it holds a database file; else the
//   test signatures bundled with the scanner, in "signatures" beside the
//   executable (they know the EICAR anti-virus test file only).
//
// A source that is named but fails is an error, never a reason to fall
// back to a smaller database: a scan with fewer signatures than the
// operator set up would pass files that should have been caught.
#pragma once

#include <memory>
#include <string>

#include "platform/scan/scan_engine.h"

namespace scan {

// Loads libclamav with the signatures chosen as above, the limits from
// the environment and `temporaryDirectory` for its files. Throws
// EngineStartError saying why when it cannot start.
std::unique_ptr<ScanEngine> loadEngine(const std::string& temporaryDirectory);

// The database path for libclamav: `configured` (ZEBSCAN_SIGNATURES, may
// be null) when not empty, else `systemDir` when it holds a database,
// else `bundledDir`.
std::string chooseSignatures(const char* configured, const std::string& systemDir,
                             const std::string& bundledDir);

// Whether the directory holds a regular file with a ClamAV database
// extension (".cvd", ".cld", ".ndb", ".hdb" and the others).
bool holdsDatabase(const std::string& dir);

}  // namespace scan

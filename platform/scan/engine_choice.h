// Which engine the scanner uses, and with which signatures.
//
//   ZEBSCAN_CLAMD set and not empty: the running clamd it names.
//   Otherwise libclamav in this process, loading
//     ZEBSCAN_SIGNATURES (a database file or directory) when set and not
//     empty; else the system ClamAV database directory (libclamav's own,
//     /var/lib/clamav on Debian) when it holds a database file; else the
//     test signatures bundled with the scanner, in "signatures" beside the
//     executable (they know the EICAR anti-virus test file only).
//
// A source that is named but fails is an error, never a reason to fall
// back to a smaller database: a scan with fewer signatures than the
// operator set up would pass files that should have been caught.
#pragma once

#include <memory>
#include <string>

#include "scan_engine.h"

namespace scan {

// Starts the engine chosen from the environment as above. Throws
// EngineStartError saying why when it cannot start.
std::unique_ptr<ScanEngine> startEngine();

// The database path for libclamav: `configured` (ZEBSCAN_SIGNATURES, may
// be null) when not empty, else `systemDir` when it holds a database,
// else `bundledDir`.
std::string chooseSignatures(const char* configured, const std::string& systemDir,
                             const std::string& bundledDir);

// Whether the directory holds a regular file with a ClamAV database
// extension (".cvd", ".cld", ".ndb", ".hdb" and the others).
bool holdsDatabase(const std::string& dir);

}  // namespace scan

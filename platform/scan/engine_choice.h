// Which signatures the run's scan service loads:
//
//   ZEBSCAN_SIGNATURES (a database file or directory) when set and not
//   empty; else the system ClamAV database directory (libclamav's own,
//   /var/lib/clamav on Debian) when it holds a database file; else none,
//   and the engine does not start. The test signatures bundled with the
//   scanner (they know the EICAR anti-virus test file only) are used only
//   when ZEBSCAN_SIGNATURES names them: a run that quietly knew nothing
//   but the test file would pass every real virus.
//
// A source that is named but fails is an error, never a reason to fall
// back to a smaller database: a scan with fewer signatures than the
// operator set up would pass files that should have been caught.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/scan/clamav_engine.h"

namespace scan {

// Loads libclamav with the signatures chosen as above (their path put in
// `signatures`), the limits from the environment and `temporaryDirectory`
// for its files. Throws EngineStartError saying why when it cannot start.
std::unique_ptr<ClamavEngine> loadEngine(const std::string& temporaryDirectory,
                                         std::string& signatures);

// Debian's freshclam, which clamav-freshclam installs.
inline constexpr char kFreshclamProgram[] = "/usr/bin/freshclam";

// The database path for libclamav: `configured` (ZEBSCAN_SIGNATURES, may
// be null) when not empty, else `systemDir` when it holds a database.
// Throws EngineStartError when neither, saying what to do: install
// clamav-freshclam, or run freshclam when `freshclamProgram` is there.
std::string chooseSignatures(const char* configured, const std::string& systemDir,
                             const std::string& freshclamProgram = kFreshclamProgram);

// Whether a file of this name is one cl_load() reads from a directory.
bool isDatabaseFile(std::string_view name);

// Whether a file of this name holds signatures that can report a file:
// a container of the official or a local database (.cvd, .cld, .cud),
// hash, body, logical, container, bytecode, import-table or YARA
// signatures. Not the allow-list (.fp, .sfp), ignore (.ign, .ign2),
// configuration (.cfg, .info), phishing URL or domain lists (.wdb, .pdb,
// .gdb, which report nothing without phishing scans), file-type (.ftm),
// icon (.idb), certificate (.crb, .cat) files, nor the PUA ones (.hdu,
// .ndu and the like, which libclamav loads only on request).
bool isDetectingFile(std::string_view name);

// Whether the directory holds a regular file with signatures that can
// report a file (isDetectingFile).
bool holdsDatabase(const std::string& dir);

// The signatures of the database file or directory at `database` that
// can report a file: libclamav's own count (cl_countsigs, which leaves
// out allow-list, ignore and configuration entries, and takes a
// container's count from its header) of each file that isDetectingFile.
// A directory is read as cl_load() reads it: its own files, not its
// subdirectories.
unsigned int detectingSignatures(const std::string& database);

}  // namespace scan

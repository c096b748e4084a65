// Examining the files found: each is opened by the scanner itself and
// handed to the engine as an open descriptor.
//
// Only regular files are opened, never through a symbolic link
// (O_NOFOLLOW) and never blocking on a pipe (O_NONBLOCK); the file is
// checked again after opening, so a name swapped for something else in
// between is not scanned in its place. Whatever cannot be scanned (a
// link, a pipe, a socket, a device, a directory that could not be
// listed, a file that cannot be opened or read) counts as possibly
// infected: the scan fails closed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/scan/file_walk.h"
#include "platform/scan/scan_engine.h"
#include "platform/scan/session_engine.h"
#include "platform/scan/size_limits.h"

namespace scan {

// Opens `file` for the engine: its descriptor, or -1 with `verdict`
// (kNotExamined) saying why it cannot be scanned, a size past `limits`
// included.
int openForScan(const FoundFile& file, FileVerdict& verdict, const SizeLimits& limits = {});

// One possibly infected file.
struct Finding {
  std::string file;     // the DOS name
  FileVerdict verdict;  // kFound or kNotExamined
};

struct ScanResult {
  std::size_t scanned = 0;        // files the engine scanned, clean or not
  std::vector<Finding> findings;  // every file found or not examined, in order
};

// Examines every file, handing them to the engine without waiting for
// each answer (SessionEngine::window() at a time, each kept open until
// its answer), and gives the findings in the order of `files` whatever
// the order of the answers. With `inspection` (the scan service beside a
// clamd engine, run_engine.h) every file also goes there, and its verdict
// is the worse of the two (found, then not examined, then clean; the
// engine's where they tie). EngineLost passes through: a scan cut short
// has no result.
//
// With `upload`, what only the upload the files were extracted from holds
// (its own bytes, upload_bytes.h: headers, comments, extra fields,
// anything between entries; not the entries' data, which the files are) is
// scanned as bytes alone, beside them in the same batch and by the engine
// only. Those bytes are scanned whole: past `limits` they are not handed
// over, and a limit of the engine that stops their scan short leaves them
// not examined. Their verdict counts only when the files showed nothing,
// and then when it is not clean, but for the encryption heuristic
// ("Heuristics.Encrypted.*"); the upload is never counted as a file
// scanned. With `depth` kBytesOnly the files too are scanned as bytes
// alone, by the engine only.
ScanResult scanFilesBesideUpload(SessionEngine& engine, const std::vector<FoundFile>& files,
                                 const std::optional<FoundFile>& upload, const SizeLimits& limits,
                                 SessionEngine* inspection = nullptr,
                                 ScanDepth depth = ScanDepth::kWhole);

}  // namespace scan

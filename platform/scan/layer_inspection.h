// What the scanner itself does with each file libclamav looks into (the
// file handed over and what libclamav takes out of a file it does not
// open here): every archive and compressed stream in it is opened by
// this system's own readers, at every depth, and what comes out of them
// goes to the engine in turn, so that what any extractor gets out of a
// file is what was examined.
//
// - the reader is chosen by the content, never by the name: a compressed
//   stream (stream_expand.h), a ZIP archive (through the archiver's own
//   structure rules and expanders, zip_layer.cpp), another archive format
//   (libarchive, archive_reader.h); a container format no reader here
//   opens (archive_format.h) makes the file not examined, the format
//   named;
// - a file that is none of these is searched for an archive embedded in
//   it (a ZIP after a prefix, a gzip, bzip2 or xz stream after a script
//   or an executable: embedded_layer.cpp), which is opened from there;
// - a container whose headers disagree, or which cannot be read, makes
//   the file not examined; an encrypted member is reported as the
//   engine's heuristic does (Heuristics.Encrypted.Zip and the like).
//
// Every member and expansion keeps within the engine's limits: each at
// most MaxFileSize bytes, all those of one scanned file together at most
// MaxScanSize bytes and MaxFiles members, each one level deeper than what
// it came from, at most MaxRecursion. Past a limit the file is not
// examined with the limit named: nothing is cut short and passed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/scan/archive_format.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/expanded_file.h"
#include "platform/scan/scan_engine.h"
#include "platform/scan/stream_expand.h"

namespace scan {

// The engine's limits in force; 0 lifts one.
struct InspectionLimits {
  std::uint64_t maxFileSize = 0;
  std::uint64_t maxScanSize = 0;
  std::uint64_t maxRecursion = 0;
  std::uint64_t maxFiles = 0;
  LimitOwner owner = LimitOwner::kInRunEngine;  // whose limits they are, for the reasons
};

// Whether the inspection opened the file as a container (so that what
// libclamav takes out of it is already covered by the members opened
// here) or found nothing to open in it.
enum class Opened { kNothing, kContainer };

// The inspection of one file handed to the engine, with everything found
// in it; not shared between threads.
class LayerInspector {
 public:
  // Scans a member or an expansion found at nesting `level` (the file
  // handed over is level 0): the engine's verdict on it, its own members
  // inspected in turn. `name` says what it is.
  using ScanExpanded = std::function<FileVerdict(const ExpandedFile& file, const std::string& name,
                                                 std::uint64_t level)>;

  LayerInspector(const InspectionLimits& limits, std::string temporaryDirectory, ScanExpanded scan)
      : limits_(limits),
        temporaryDirectory_(std::move(temporaryDirectory)),
        scan_(std::move(scan)) {}

  // The verdict on `bytes`, a file at nesting `level` named `name` (empty
  // for the file handed over): clean when it holds no container or all
  // that was opened in it is clean. `opened` says whether it was opened.
  FileVerdict inspect(std::string_view bytes, const std::string& name, std::uint64_t level,
                      Opened& opened);

  // A file nested beyond MaxRecursion below an expansion of ours (where
  // libclamav counts its levels afresh).
  bool beyondRecursion(std::uint64_t level) const {
    return limits_.maxRecursion != 0 && level > limits_.maxRecursion;
  }

 private:
  // Hands pieces of a member or an expansion to the sink; false with
  // `failure` set (the whole reason) when it cannot be read.
  using Expansion = std::function<bool(const ExpandedSink& sink, std::string& failure)>;

  // Runs `expand` into a new expansion and scans it, as `name`, at
  // `level` + 1; `scanned` (when given) is set once it reached the scan.
  FileVerdict expandAndScan(const std::string& name, const Expansion& expand, std::uint64_t level,
                            bool* scanned = nullptr);
  // The same for a member of a container, `declaredSize` its size as the
  // container states it: one more of MaxFiles.
  FileVerdict scanMember(const std::string& name, std::uint64_t declaredSize,
                         const Expansion& expand, std::uint64_t level);
  FileVerdict inspectStream(StreamFormat format, std::string_view bytes, std::uint64_t level);
  // A ZIP archive (zip_layer.cpp); with kAllowed, bytes before its first
  // entry (an archive appended to a program, its offsets counted from
  // the program's start) are the file it was embedded in.
  enum class Prefix { kNone, kAllowed };
  FileVerdict inspectZip(std::string_view bytes, std::uint64_t level,
                         Prefix prefix = Prefix::kNone);
  FileVerdict inspectArchive(ArchiveFormat format, std::string_view bytes,
                             std::uint64_t level);  // archive_layer.cpp
  // A file that is no container at its start: the archives embedded in
  // it (embedded_layer.cpp).
  FileVerdict inspectEmbedded(std::string_view bytes, std::uint64_t level, Opened& opened);

  InspectionLimits limits_;
  std::string temporaryDirectory_;
  ScanExpanded scan_;
  std::uint64_t expandedBytes_ = 0;  // by all members and expansions so far
  std::uint64_t members_ = 0;        // of all containers so far
};

// Bytes of a file's start enough for openedAtStart().
inline constexpr std::size_t kContainerHead = 0x9010;

// Whether a file starting with `head` (kContainerHead bytes, or the whole
// file when shorter) is a container or stream the inspection opens from
// its start, or one it reports as opened by nobody.
bool openedAtStart(std::string_view head);

// The reason for a limit passed: "beyond the engine's limit MaxFileSize
// (ZEBSCAN_SCAN_MAX_FILESIZE)" or "beyond clamd's limit MaxFileSize".
FileVerdict beyondLimit(const char* limit, LimitOwner owner);

}  // namespace scan

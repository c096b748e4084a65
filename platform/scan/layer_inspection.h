// What the scanner itself does with each file libclamav looks into (the
// file handed over and every member libclamav takes out of it), so that
// nothing libclamav cannot open passes as clean:
//
// - a Zstandard, LZ4, lzip or lzop stream (stream_expand.h) is expanded
//   and the expansion scanned;
// - a ZIP entry in a method libclamav skips (Shrink, Reduce, LZMA,
//   Zstandard, XZ) is expanded with the archiver's own expanders and
//   scanned; one in a method nobody here expands (PPMd and the rest)
//   makes the file not examined, the method named;
// - a 7z archive using a coder libclamav's 7z reader lacks (BZip2,
//   Deflate, Delta, ...) makes the file not examined, the coder named.
//
// Expansions keep within the engine's limits: one expansion at most
// MaxFileSize bytes, all those of one scanned file together at most
// MaxScanSize, each one level deeper than what it came from, at most
// MaxRecursion. Past a limit, or for a stream that cannot be expanded,
// the file is not examined.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/scan/engine_limits.h"
#include "platform/scan/expanded_file.h"
#include "platform/scan/scan_engine.h"

namespace scan {

// The engine's limits in force; 0 lifts one.
struct InspectionLimits {
  std::uint64_t maxFileSize = 0;
  std::uint64_t maxScanSize = 0;
  std::uint64_t maxRecursion = 0;
  LimitOwner owner = LimitOwner::kInRunEngine;  // whose limits they are, for the reasons
};

// The inspection of one file handed to the engine, with everything found
// in it; not shared between threads.
class LayerInspector {
 public:
  // Scans an expansion found at nesting `level` (the file handed over
  // is level 0): the engine's verdict on it. `name` says what it is.
  using ScanExpanded = std::function<FileVerdict(const ExpandedFile& file, const std::string& name,
                                                 std::uint64_t level)>;

  LayerInspector(const InspectionLimits& limits, std::string temporaryDirectory, ScanExpanded scan)
      : limits_(limits),
        temporaryDirectory_(std::move(temporaryDirectory)),
        scan_(std::move(scan)) {}

  // The verdict on `bytes`, a file at nesting `level` named `name` (empty
  // for the file handed over): clean when there is nothing of ours to do
  // in it or what we expanded is clean.
  FileVerdict inspect(std::string_view bytes, const std::string& name, std::uint64_t level);

  // A file nested beyond MaxRecursion below an expansion of ours (where
  // libclamav counts its levels afresh).
  bool beyondRecursion(std::uint64_t level) const {
    return limits_.maxRecursion != 0 && level > limits_.maxRecursion;
  }

 private:
  using Expansion = std::function<bool(const std::function<bool(const char*, std::size_t)>& sink,
                                       std::string& damage)>;
  // Runs `expand` into a new expansion and scans it at `level` + 1.
  FileVerdict expandAndScan(const std::string& what, const Expansion& expand, std::uint64_t level);
  FileVerdict inspectZip(std::string_view bytes, std::uint64_t level);
  FileVerdict inspect7z(std::string_view bytes);

  InspectionLimits limits_;
  std::string temporaryDirectory_;
  ScanExpanded scan_;
  std::uint64_t expandedBytes_ = 0;  // by all expansions so far
};

// libclamav's ZIP reader expands these methods itself (stored, implode,
// deflate, deflate64, bzip2; tested with the EICAR file in each).
bool engineExpandsZipMethod(std::uint16_t method);

}  // namespace scan

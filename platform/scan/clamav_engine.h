// libclamav loaded into the run's scan service (scan_service.h).
//
// Loading compiles the whole signature database, which takes a fraction
// of a second for the bundled test signatures and seconds for a full
// ClamAV database; the service pays it once per run.
//
// Archives are opened and their members scanned (nested archives too, up
// to the recursion limit). Two heuristics are switched on so that what
// cannot be looked into is not passed as clean: an encrypted archive is
// reported as "Heuristics.Encrypted.*", and a file beyond the size,
// file-count or recursion limits as "Heuristics.Limits.Exceeded.*" (which
// the scanner lists as not examined, engine_limits.h). What libclamav
// cannot open, the service opens itself or reports as not examined
// (layer_inspection.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/scan/layer_inspection.h"
#include "platform/scan/scan_engine.h"

struct cl_engine;

namespace scan {

class ClamavEngine : public ScanEngine {
 public:
  struct Settings {
    // Limits in the order of kEngineLimits (engine_limits.h); unset keeps
    // libclamav's default.
    std::array<std::optional<std::uint64_t>, 4> limits;
    // Where libclamav makes its temporary files: a directory of the
    // run's own (an absolute path), since with TMPDIR missing or
    // unwritable libclamav cannot unpack what it scans and passes it as
    // clean. Loading unpacks there; each thread that scans gets a
    // scratch directory of its own below it (thread_scratch.h), removed
    // when the thread ends.
    std::string temporaryDirectory;
    // Whose limits these are, for the reasons of what goes past them.
    LimitOwner owner = LimitOwner::kInRunEngine;
    // When set, everything we expand is also scanned by this (clamd, for
    // an engine that inspects only), and the worse verdict stands.
    std::function<FileVerdict(const ExpandedFile& file)> scanElsewhere;
  };

  // Initialises libclamav and loads the database file or directory at
  // `signatures`. Throws EngineStartError when libclamav cannot start,
  // when the database cannot be loaded or compiled, or when it holds no
  // signature at all (an engine that knows nothing would pass everything).
  static std::unique_ptr<ClamavEngine> load(const std::string& signatures,
                                            const Settings& settings);
  // An engine without signatures, for its walk only: it opens what
  // libclamav opens, reports what it cannot examine (the two heuristics
  // above) and hands every layer to the inspection, whose expansions go
  // to `settings.scanElsewhere`. Throws EngineStartError.
  static std::unique_ptr<ClamavEngine> inspectOnly(const Settings& settings);
  ~ClamavEngine() override;

  // Safe to call from several threads at once: the compiled engine is
  // only read, and what one scan keeps is its own, its temporary files
  // in its thread's own scratch directory. The calling thread's working
  // directory becomes that scratch directory (its own, unshared from the
  // process's); a thread that cannot have one gets a verdict of not
  // examined.
  FileVerdict scanFile(int fd, const std::string& name) override;
  // With no format parser and no inspection: signatures over the bytes
  // alone, and the limit heuristic, so that bytes past MaxFileSize or
  // MaxScanSize are never passed unread.
  FileVerdict scanBytes(int fd, const std::string& name) override;
  std::string description() const override;
  unsigned int signatureCount() const { return count_; }

 private:
  ClamavEngine(cl_engine* engine, std::string signatures, unsigned int count,
               const InspectionLimits& limits, const Settings& settings);
  // A new engine with `settings`; throws EngineStartError.
  static cl_engine* newEngine(const Settings& settings);
  // Compiles `engine` (freed on failure) and makes the ClamavEngine.
  static std::unique_ptr<ClamavEngine> finish(cl_engine* engine, std::string signatures,
                                              unsigned int count, const Settings& settings);

  cl_engine* engine_;
  std::string signatures_;
  unsigned int count_;
  InspectionLimits limits_;
  std::string temporaryDirectory_;
  std::function<FileVerdict(const ExpandedFile& file)> scanElsewhere_;
};

}  // namespace scan

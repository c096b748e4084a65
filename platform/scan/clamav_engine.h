// libclamav loaded into this process: the default engine.
//
// Loading compiles the whole signature database, which takes a fraction
// of a second for the bundled test signatures and many seconds for a full
// ClamAV database; that cost is paid once per run of the scanner (a
// running clamd avoids it, see clamd_engine.h).
//
// Archives are opened and their members scanned (nested archives too, up
// to libclamav's recursion limit). Two heuristics are switched on so that
// what cannot be looked into is not passed as clean: an encrypted archive
// is reported as "Heuristics.Encrypted.*", and a file beyond the size,
// file-count or recursion limits as "Heuristics.Limits.Exceeded.*"; both
// count as found.
#pragma once

#include <memory>
#include <string>

#include "scan_engine.h"

struct cl_engine;

namespace scan {

class ClamavEngine : public ScanEngine {
 public:
  // Initialises libclamav and loads the database file or directory at
  // `signatures`. Throws EngineStartError when libclamav cannot start,
  // when the database cannot be loaded or compiled, or when it holds no
  // signature at all (an engine that knows nothing would pass everything).
  static std::unique_ptr<ClamavEngine> load(const std::string& signatures);
  ~ClamavEngine() override;

  Verdict scanFile(int fd, const std::string& name) override;
  std::string description() const override;

 private:
  ClamavEngine(cl_engine* engine, std::string signatures, unsigned int count);

  cl_engine* engine_;
  std::string signatures_;
  unsigned int count_;
};

}  // namespace scan

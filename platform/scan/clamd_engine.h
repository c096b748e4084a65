// A running clamd asked over its socket (ZEBSCAN_CLAMD).
//
// clamd keeps its database loaded between runs, so a full ClamAV
// database costs nothing per archive. Each file is sent over a fresh
// connection with the INSTREAM command, so clamd needs no access to the
// scanner's files and sees no path. clamd's own configuration decides its
// limits and heuristics; whatever it answers other than "OK" or a
// "FOUND" (a size limit, an error, no answer) leaves the file not
// examined, which counts as possibly infected.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "clamd_address.h"
#include "scan_engine.h"

namespace scan {

class ClamdEngine : public ScanEngine {
 public:
  // Checks that clamd answers at `address` (the VERSION command). Throws
  // EngineStartError when the address is refused or clamd does not answer.
  static std::unique_ptr<ClamdEngine> connect(const ClamdAddress& address);

  Verdict scanFile(int fd, const std::string& name) override;
  std::string description() const override;

 private:
  ClamdEngine(ClamdAddress address, std::string version);

  ClamdAddress address_;
  std::string version_;
};

// The verdict for clamd's answer to INSTREAM ("stream: OK",
// "stream: NAME FOUND", "... ERROR"), the terminating NUL or line feed
// already removed.
Verdict verdictFromClamdReply(std::string_view reply);

// Seconds that one send or receive on the clamd socket may take.
inline constexpr int kClamdTimeoutSeconds = 120;

}  // namespace scan

// The scan engine: whatever decides whether one open file is infected.
//
// Two engines exist, both ClamAV: libclamav loaded once per run into the
// run's scan service (clamav_engine.h, scan_service.h), and a running
// clamd; the scanner program reaches either over a socket
// (session_engine.h). The scanner opens every file itself and hands the
// engine the open descriptor, so that no engine ever follows a link or
// opens a special file.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace scan {

// What the engine says about one file.
struct FileVerdict {
  enum class Outcome {
    kClean,        // scanned, nothing found
    kFound,        // a signature or heuristic matched; `detail` is its name
    kNotExamined,  // the engine could not scan it; `detail` says why
  };
  Outcome outcome = Outcome::kClean;
  std::string detail;

  static FileVerdict clean() { return {}; }
  static FileVerdict found(std::string name) { return {Outcome::kFound, std::move(name)}; }
  static FileVerdict notExamined(std::string why) {
    return {Outcome::kNotExamined, std::move(why)};
  }
};

// The worse of two verdicts on one file: found before not examined
// before clean; `first` where they tie.
inline FileVerdict worseVerdict(FileVerdict first, FileVerdict second) {
  const auto rank = [](const FileVerdict& v) {
    return v.outcome == FileVerdict::Outcome::kFound         ? 2
           : v.outcome == FileVerdict::Outcome::kNotExamined ? 1
                                                             : 0;
  };
  return rank(second) > rank(first) ? std::move(second) : std::move(first);
}

// How much of a file the engine reads.
enum class ScanDepth {
  kWhole,      // every format parser on: archives opened, their members scanned in turn
  kBytesOnly,  // the bytes as they stand, nothing opened (the upload's own bytes, upload_bytes.h)
};

class ScanEngine {
 public:
  virtual ~ScanEngine() = default;

  // Scans the regular file open for reading on `fd`; `name` is used in
  // messages only. Never throws for a problem with the file or with the
  // engine's work on it: that is a kNotExamined verdict. Throws
  // EngineLost when the engine itself is gone.
  virtual FileVerdict scanFile(int fd, const std::string& name) = 0;

  // The same with ScanDepth::kBytesOnly: the file's bytes are matched as
  // they stand and no format in them is opened. A limit that stops the
  // scan before the last byte is a kNotExamined verdict naming it.
  virtual FileVerdict scanBytes(int fd, const std::string& name) = 0;

  // One line saying which engine and which signatures are in use, for the
  // report's header ("libclamav 1.4.6 with 1 signatures from ...").
  virtual std::string description() const = 0;
};

// The engine cannot start at all (no signatures loadable, clamd not
// reachable): the scanner then writes no report. what() says why.
class EngineStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine went away or answered nonsense in the middle of a scan: the
// scan then writes no report, so that nothing passes unscanned. what()
// says why.
class EngineLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace scan

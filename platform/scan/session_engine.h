// The scan engine as the scanner program sees it: one session with the
// run's scan service, or with the first clamd of a list that answers
// (clamd_session.h), kept for the whole scan.
//
// Files are handed over without waiting for the earlier answers: up to
// window() of them are outstanding at a time (one at a time where a file
// is streamed), and each answer is matched to its file by the number of
// its command.
//
// When the session breaks (the peer gone, an answer cut short or late,
// an answer that belongs to no command), every file without an answer is
// asked again on a new session, starting with the next address of the
// list, each address at most once per file. When no address takes them,
// the engine is lost and the scan fails closed: no report at all.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan/clamd_address.h"
#include "platform/scan/clamd_session.h"
#include "platform/scan/scan_engine.h"

namespace scan {

class SessionEngine : public ScanEngine {
 public:
  enum class Peer {
    kService,  // the run's scan service: its VERSION is the report's engine line
    kClamd,    // a clamd: its VERSION and address are
    // The scan service inspecting files beside clamd (run_engine.h): it
    // answers as the service does, of clamd's limits.
    kInspection,
  };

  // Opens a session with the first of `addresses` that answers. Throws
  // EngineStartError naming every address and why it failed.
  static std::unique_ptr<SessionEngine> connect(Peer peer, std::vector<ClamdAddress> addresses,
                                                int timeoutSeconds);

  // Throws EngineLost when no address can take the file. Only with no
  // file outstanding.
  FileVerdict scanFile(int fd, const std::string& name) override;
  // Only the scan service reads a file's bytes alone; a clamd (and so a
  // Peer::kClamd engine) scans it whole, opening what it recognises.
  FileVerdict scanBytes(int fd, const std::string& name) override;
  std::string description() const override;

  // How many files may be outstanding at once on the current session.
  std::size_t window() const;
  // Files submitted and not yet returned by next().
  std::size_t outstanding() const { return waiting_.size() + ready_.size(); }

  // Hands over the regular file open on `fd`, which must stay open until
  // next() returns its `tag`, to be scanned to `depth` (kBytesOnly is
  // kWhole with clamd, as for scanBytes()). Throws EngineLost when no
  // address can take it (or an earlier file).
  void submit(std::size_t tag, int fd, ScanDepth depth = ScanDepth::kWhole);

  struct Result {
    std::size_t tag;
    FileVerdict verdict;
  };
  // Waits for the verdict on any outstanding file. Throws EngineLost.
  Result next();

 private:
  SessionEngine(Peer peer, std::vector<ClamdAddress> addresses, int timeoutSeconds);
  // Opens a session trying the addresses from `first` round the list.
  // Returns false with `why` naming every address and its failure.
  bool openFrom(std::size_t first, std::string& why);
  // Sends waiting files not yet sent on this session while the window
  // allows, opening a session first and failing over as sessions break.
  void fill();
  // The session broke for `why`: every file sent on it counts one try.
  void broken(const std::string& why);

  // A file without a verdict: `id` is its command on the current
  // session, 0 while not sent there.
  struct Waiting {
    std::size_t tag;
    int fd;
    ScanDepth depth;
    int id = 0;
    std::size_t tries = 0;  // sessions that broke with it outstanding
  };

  Peer peer_;
  std::vector<ClamdAddress> addresses_;
  int timeoutSeconds_;
  std::unique_ptr<ClamdSession> session_;
  std::size_t current_ = 0;     // index of the session's address
  std::size_t reopenFrom_ = 0;  // where the next session starts looking
  std::string description_;
  std::vector<Waiting> waiting_;  // in the order submitted
  std::deque<Result> ready_;      // verdicts reached without an answer
};

// The verdict for an answer to a scan command ("fd[5]: OK", "stream:
// NAME FOUND", "REASON ERROR"), its session number taken off. Throws
// EngineLost for an answer the scan service cannot give.
FileVerdict verdictFromAnswer(SessionEngine::Peer peer, std::string_view answer);

}  // namespace scan

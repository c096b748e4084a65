// The scan engine as the scanner program sees it: one session with the
// run's scan service, or with the first clamd of a list that answers
// (clamd_session.h), kept for the whole scan.
//
// When the session breaks (the peer gone, an answer cut short or late,
// an answer that belongs to no command), the file is asked again on a
// new session, starting with the next address of the list, each address
// at most once per file. When no address takes it, the engine is lost
// and the scan fails closed: no report at all.
#pragma once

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
  };

  // Opens a session with the first of `addresses` that answers. Throws
  // EngineStartError naming every address and why it failed.
  static std::unique_ptr<SessionEngine> connect(Peer peer, std::vector<ClamdAddress> addresses,
                                                int timeoutSeconds);

  // Throws EngineLost when no address can take the file.
  FileVerdict scanFile(int fd, const std::string& name) override;
  std::string description() const override;

 private:
  SessionEngine(Peer peer, std::vector<ClamdAddress> addresses, int timeoutSeconds);
  // Opens a session trying the addresses from `first` round the list.
  // Returns false with `why` naming every address and its failure.
  bool openFrom(std::size_t first, std::string& why);

  Peer peer_;
  std::vector<ClamdAddress> addresses_;
  int timeoutSeconds_;
  std::unique_ptr<ClamdSession> session_;
  std::size_t current_ = 0;  // index of the session's address
  std::string description_;
};

// The verdict for an answer to a scan command ("fd[5]: OK", "stream:
// NAME FOUND", "REASON ERROR"), its session number taken off. Throws
// EngineLost for an answer the scan service cannot give.
FileVerdict verdictFromAnswer(SessionEngine::Peer peer, std::string_view answer);

}  // namespace scan

// One session with a clamd, or with the run's own scan service, which
// speaks the same commands: IDSESSION, VERSION, then one scan command per
// file, each answer "N: TEXT" ending in a NUL (N counting the commands),
// and END.
//
// A file is handed over open: on a unix socket as a descriptor (FILDES,
// the descriptor in the message's ancillary data), so the engine needs
// no access to the file and never sees its path; over TCP its bytes are
// streamed (INSTREAM: 4-byte lengths in network order, a zero length at
// the end).
#pragma once

#include <memory>
#include <string>

#include "platform/scan/clamd_address.h"

namespace scan {

class ClamdSession {
 public:
  // Connects, starts the session and asks VERSION. Returns nullptr with
  // `error` saying why when the connection fails or VERSION gets no
  // proper answer.
  static std::unique_ptr<ClamdSession> open(const ClamdAddress& address, int timeoutSeconds,
                                            std::string& error);
  ~ClamdSession();  // ends the session
  ClamdSession(const ClamdSession&) = delete;
  ClamdSession& operator=(const ClamdSession&) = delete;

  const ClamdAddress& address() const { return address_; }
  const std::string& version() const { return version_; }

  enum class Outcome {
    kAnswered,        // `text` holds the answer, its "N: " taken off
    kUnreadableFile,  // the file could not be read for streaming; `text` says why
    kBroken,          // the connection failed or the answer was not this session's; `text` says why
  };
  struct Answer {
    Outcome outcome;
    std::string text;
  };

  // Scans the regular file open on `fd` from its start.
  Answer scan(int fd);

 private:
  ClamdSession(ClamdAddress address, int socketFd);
  bool sendCommand(const char* command);
  Answer receiveAnswer();
  Answer streamFile(int fd);
  Answer passDescriptor(int fd);

  ClamdAddress address_;
  int socket_;
  int lastId_ = 0;
  std::string version_;
  std::string pending_;  // received bytes after the last answer's NUL
};

}  // namespace scan

// One session with a clamd, or with the run's own scan service, which
// speaks the same commands: IDSESSION, VERSION, then one scan command per
// file, each answer "N: TEXT" ending in a NUL (N counting the commands),
// and END. Commands may be sent before the earlier ones are answered;
// the answers then come in any order, each naming its command by N.
//
// A file is handed over open: on a unix socket as a descriptor (FILDES,
// the descriptor in the message's ancillary data), so the engine needs
// no access to the file and never sees its path; over TCP its bytes are
// streamed (INSTREAM: 4-byte lengths in network order, a zero length at
// the end).
//
// Every answer has one deadline, the session's timeout from when it is
// waited for, however its bytes arrive: a peer that sends one byte every
// few seconds is cut off as one that sends nothing. Sending a command, a
// file's whole stream included, has the same deadline of its own.
#pragma once

#include <chrono>

#include <memory>
#include <set>
#include <string>

#include "platform/scan/clamd_address.h"
#include "platform/scan/scan_engine.h"

namespace scan {

class ClamdSession {
 public:
  // Connects, starts the session and asks VERSION, each step within
  // `timeoutSeconds`. Returns nullptr with `error` saying why when the
  // connection fails or VERSION gets no proper answer in time.
  static std::unique_ptr<ClamdSession> open(const ClamdAddress& address, int timeoutSeconds,
                                            std::string& error);
  ~ClamdSession();  // ends the session
  ClamdSession(const ClamdSession&) = delete;
  ClamdSession& operator=(const ClamdSession&) = delete;

  const ClamdAddress& address() const { return address_; }
  const std::string& version() const { return version_; }

  enum class Outcome {
    kAnswered,        // `text` holds the answer, its "N: " taken off; `id` is N
    kUnreadableFile,  // the file could not be read for streaming; `text` says why
    kBroken,          // the connection failed or the answer was not this session's; `text` says why
  };
  struct Answer {
    Outcome outcome;
    std::string text;
    int id = 0;
  };

  // Whether files go as their bytes (INSTREAM over TCP), which is done
  // one file at a time, or as descriptors, which may be sent many at once.
  bool streams() const { return address_.kind != ClamdAddress::Kind::kUnixSocket; }

  // Sends the scan command for the regular file open on `fd`, from its
  // start, without waiting for the answer. Returns the command's id, or 0
  // with `problem` (kUnreadableFile or kBroken) saying why; after an
  // unreadable file the session is given up. ScanDepth::kBytesOnly is the
  // scan service's own command (RAWFILDES), for a descriptor only; clamd
  // has none.
  int submit(int fd, ScanDepth depth, Answer& problem);

  // Waits for the answer to any command sent and not yet answered, at
  // most the session's timeout for the whole answer (kBroken, "no answer
  // within N seconds", after that). An answer naming no such command
  // breaks the session.
  Answer receive();

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  ClamdSession(ClamdAddress address, int socketFd, int timeoutSeconds);
  Deadline deadline() const;
  // Sends all of `size` bytes before `due`; false with errno set
  // (ETIMEDOUT when the time ran out) otherwise.
  bool sendAll(const void* data, std::size_t size, Deadline due);
  bool sendCommand(const char* command, Deadline due);
  // "cannot send: " and why.
  std::string sendError(const char* what) const;
  int nextId();
  bool streamFile(int fd, Answer& problem);
  bool passDescriptor(int fd, const char* command, Answer& problem);

  ClamdAddress address_;
  int socket_;
  int timeoutSeconds_;
  int lastId_ = 0;
  std::set<int> unanswered_;  // ids of the commands sent and not yet answered
  std::string version_;
  std::string pending_;  // received bytes after the last answer's NUL
};

}  // namespace scan

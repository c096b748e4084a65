// The scan engine of one run: chosen, started and checked once, before
// any archive, and kept until the run ends.
//
//   ZEBSCAN_CLAMD set and not empty: the clamd servers it names (a unix
//     socket path or HOST:PORT, several separated by commas); at least
//     one must answer.
//   Otherwise, with ZEBSCAN_SIGNATURES unset or empty, the system clamd
//     when the LocalSocket of its clamd.conf answers (clamd_conf.h); it is
//     then put in ZEBSCAN_CLAMD.
//   Otherwise the run's own scan service: the program scan-service from
//     the tool directory, which loads the signatures once
//     (ZEBSCAN_SIGNATURES, else the system ClamAV database, else the
//     bundled test signatures) and listens on a unix socket in a private
//     directory (mode 0700) made for the run. Its socket is put in
//     ZEBSCAN_SCAN_SERVICE. The service ends when this object is
//     destroyed, and also when this process dies in any way: it watches
//     a socket whose other end only this process holds.
//
// Every `scan` started from this process inherits those variables and
// asks that engine, one connection per scan.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace scan {

// Where the scanner program finds the run's scan service.
inline constexpr char kServiceVariable[] = "ZEBSCAN_SCAN_SERVICE";

class RunEngine {
 public:
  // Picks the engine as above, starts it and checks that it answers. On
  // success sets this process's environment for the `scan` children. On
  // failure returns nullptr and `reason` holds one plain line saying what
  // failed, the socket or file concerned, the host's reason and what to
  // do.
  static std::unique_ptr<RunEngine> start(std::string& reason);

  // Which engine: "clamd at /run/clamav/clamd.ctl (ClamAV 1.4.6/...)" or
  // "libclamav 1.4.6 with 1 signatures from /opt/.../signatures".
  std::string description() const { return description_; }

  // Stops the scan service, if one was started, and removes its private
  // directory.
  ~RunEngine();
  RunEngine(const RunEngine&) = delete;
  RunEngine& operator=(const RunEngine&) = delete;

 private:
  RunEngine() = default;
  bool startService(std::string& reason);

  std::string description_;
  pid_t service_ = -1;
  int lifeline_ = -1;      // this end held here; the service ends when it closes
  std::string directory_;  // the service's private directory
};

}  // namespace scan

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
//     (ZEBSCAN_SIGNATURES, else the system ClamAV database; with neither
//     it does not start) and listens on a unix socket in a private
//     directory (mode 0700) made for the run. Its socket is put in
//     ZEBSCAN_SCAN_SERVICE. The service ends when this object is
//     destroyed, and also when this process dies in any way: it watches
//     a socket whose other end only this process holds.
//
// Every clamd that answers must report what it cannot examine (an archive
// member past its limits, an encrypted archive) rather than pass it as
// clean: when a clamd.conf describes it on a unix socket owned by its
// clamd user (clamd_conf.h), its settings say so; otherwise (over TCP
// too, where anyone may listen on the port) two probes ask it
// (clamd_probe.h). A clamd that does not is refused, with the clamd.conf
// lines to add.
//
// Every `scan` started from this process inherits those variables and
// asks that engine, one connection per scan.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan/clamd_address.h"

namespace scan {

// Where the scanner program finds the run's scan service.
inline constexpr char kServiceVariable[] = "ZEBSCAN_SCAN_SERVICE";
// Where it finds the scan service that inspects files beside clamd.
inline constexpr char kInspectionVariable[] = "ZEBSCAN_SCAN_INSPECTION";

class ServiceProcess;

class RunEngine {
 public:
  class Start;

  // Picks the engine as above, starts it and checks that it answers. On
  // success sets this process's environment for the `scan` children. On
  // failure returns nullptr and `reason` holds one plain line saying what
  // failed, the socket or file concerned, the host's reason and what to
  // do. The same as begin() and then finish().
  static std::unique_ptr<RunEngine> start(std::string& reason);

  // The first half of start(), for a caller with other work to do while
  // the signatures load: picks the engine and, when it is the run's own
  // scan service, starts that program without waiting for it. Nothing
  // else: no clamd is asked (not even whether the system clamd answers,
  // which finish() does before it starts the service), the environment
  // is set by finish(), and whatever failed is said there, as start()
  // says it.
  static Start begin();

  // Only the inspection service beside the clamd servers `addresses`,
  // for a scan started by hand with ZEBSCAN_CLAMD: their start-up checks
  // are not made. Sets ZEBSCAN_SCAN_INSPECTION; nullptr with `reason` on
  // failure.
  static std::unique_ptr<RunEngine> inspectionFor(std::vector<ClamdAddress> addresses,
                                                  std::string& reason);

  // Which engine: "ClamAV 1.4.6/... (clamd at /run/clamav/clamd.ctl)" or
  // "libclamav 1.4.6 with 1 signatures from /opt/.../signatures".
  std::string description() const { return description_; }

  // What `zebscan --check` says of the engine beyond its description:
  // the database's size and date, what the clamd reports and its limits.
  const std::vector<std::string>& details() const { return details_; }

  // Lines for the operator that do not stop the run: a clamd of the list
  // that does not answer while a later one does, a database older than
  // ZEBSCAN_DATABASE_MAX_AGE_DAYS.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The signatures loaded, -1 when the engine does not say (clamd).
  long signatureCount() const { return signatures_; }
  // When the database was made, 0 when unknown.
  std::time_t databaseTime() const { return databaseTime_; }

  // "clamd at /run/clamav/clamd.ctl", "clamd at A or B", "the scan
  // service at DIR/engine.sock": where the scans go.
  std::string whereText() const;

  // For a scan report's engine line ("ClamAV ... (clamd at B)"): a
  // warning when it names a clamd of the list after the one that served at
  // start-up, which then stopped answering; empty otherwise.
  std::string failoverWarning(std::string_view engineLine) const;

  // Whether the engine scans now: one of its addresses (and the
  // inspection service beside clamd) takes a file of a few clean bytes and
  // answers, the session and the answer each within ZEBSCAN_SCAN_TIMEOUT,
  // one try per address. False with `why` naming each address and its
  // failure.
  bool answers(std::string& why) const;

  // Stops the scan services started, and removes their private
  // directories.
  ~RunEngine();
  RunEngine(const RunEngine&) = delete;
  RunEngine& operator=(const RunEngine&) = delete;

 private:
  RunEngine() = default;
  // Waits for the scan service that begin() launched and checks that it
  // answers.
  bool awaitService(std::string& reason);
  // The inspection service beside the clamd servers of addresses_.
  bool startInspection(std::string& reason);
  // Checks every clamd of `addresses`: at least one answers, and each that
  // answers reports what it cannot examine.
  bool useClamds(std::vector<ClamdAddress> addresses, std::string& reason);
  void noteDatabase();

  bool service_ = false;  // the run's own scan service, else clamd
  std::vector<ClamdAddress> addresses_;
  std::size_t serving_ = 0;  // the address that answered first at start-up
  int timeoutSeconds_ = 120;
  std::string description_;
  std::vector<std::string> details_;
  std::vector<std::string> warnings_;
  long signatures_ = -1;
  std::time_t databaseTime_ = 0;
  std::unique_ptr<ServiceProcess> process_;     // the run's scan service
  std::unique_ptr<ServiceProcess> inspection_;  // beside clamd
};

// A start that RunEngine::begin() made. Destroyed unfinished (the run
// stopped before it needed the engine), it ends the scan service at once,
// loaded or not.
class RunEngine::Start {
 public:
  // The second half of start(): waits until the scan service is ready, or
  // checks the clamd servers, and returns the engine or nullptr with
  // `reason`, as start() does. Once only.
  std::unique_ptr<RunEngine> finish(std::string& reason);

 private:
  friend class RunEngine;
  Start() = default;
  // Whether the system clamd at systemSocket_ answers: then it is the
  // engine, else the service is launched. Throws EngineStartError.
  void askSystemClamd();

  std::unique_ptr<RunEngine> engine_;
  std::optional<std::string> failed_;  // a setting that stops the start
  std::vector<ClamdAddress> clamds_;   // the clamd servers to check, else the service
  std::string systemConf_;             // the system clamd's clamd.conf, when read
  std::string systemSocket_;           // its LocalSocket, while it may be the engine
  std::string launchFailure_;          // why the service did not start, when it did not
  std::string systemClamdSkipped_;     // why the system clamd was not used, when tried
  int maxAgeDays_ = 0;
};

}  // namespace scan

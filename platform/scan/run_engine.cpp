/*
 * Chooses the engine for a run and brings it to the point where scans can be sent to it. begin()
 * reads the settings and either records clamd addresses to ask later or launches the scan service;
 * finish() does the waiting, checks the engine, and exports its address through the environment.
 * Settings errors travel as EngineStartError and end up as the text of the reason. A run on clamd
 * also gets a second service for inspection, while a run on its own service does not. After
 * start-up, the RunEngine answers questions about where scans go and whether the engine still
 * works.
 */
#include "platform/scan/run_engine.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <vector>

#include "platform/scan/clamd_conf.h"
#include "platform/scan/clamd_probe.h"
#include "platform/scan/database_age.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/scan_engine.h"
#include "platform/scan/service_process.h"
#include "platform/scan/session_engine.h"

namespace scan {
namespace {

// An empty variable counts as unset, so callers test for nullptr alone.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Opens and ends one session: the engine answers.
bool sessionOpens(SessionEngine::Peer peer, const std::vector<ClamdAddress>& addresses, int timeout,
                  std::string& description, std::string& why) {
  try {
    description = SessionEngine::connect(peer, addresses, timeout)->description();
    return true;
  } catch (const EngineStartError& e) {
    why = e.what();
    return false;
  }
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// Uses a unit only when it divides exactly, so no digits are lost: 26214400 gives "25M", 10240
// gives "10K" and 1536 stays "1536". Zero is divisible by everything and is kept out of both
// branches to print as "0".
std::string sizeText(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + "M";
  if (bytes != 0 && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + "K";
  return std::to_string(bytes);
}

// The limits of a clamd as its configuration sets them.
std::string limitsText(const ClamdConf& conf) {
  return "MaxFileSize " + sizeText(conf.maxFileSize) + ", MaxScanSize " +
         sizeText(conf.maxScanSize) + ", MaxRecursion " + std::to_string(conf.maxRecursion) +
         ", MaxFiles " + std::to_string(conf.maxFiles) + ", StreamMaxLength " +
         sizeText(conf.streamMaxLength);
}

// Why `conf` cannot be taken for the settings of the clamd at `address`,
// empty when it can: it describes that clamd, on a unix socket owned by
// the clamd user of `conf`. A TCP port, or a socket owned by another
// user, may be anybody's listener.
std::string untrustedConf(const ClamdConf& conf, const ClamdAddress& address) {
  if (!describes(conf, address)) return "no clamd.conf read for it";
  if (address.kind != ClamdAddress::Kind::kUnixSocket) {
    return conf.path + " names its TCP port, which any local user may listen on";
  }
  return clamdUserProblem(conf, address.path);
}

// What the clamd at `address` reports of what it cannot examine, from
// `conf` when that is trusted to describe this clamd, else from the
// probes. Empty when it reports it all, else the reason to refuse it;
// `detail` says how it was found out.
std::string settingsProblem(const ClamdAddress& address, const ClamdConf& conf, int timeout,
                            std::string& detail, bool& answered) {
  const std::string where = describeClamdAddress(address);
  // Becomes false only when the probes get no answer. The caller needs the difference: an
  // unanswered check counts the clamd as dead and moves on, any other problem refuses the whole
  // start.
  answered = true;
  const std::string untrusted = untrustedConf(conf, address);
  if (untrusted.empty()) {
    // Comes before the check for missing lines: a file with values clamd does not read is no basis
    // for judging its settings.
    if (!conf.unreadable.empty()) {
      return conf.path + ", the configuration of " + where + ", has values clamd does not read (" +
             joined(conf.unreadable, "; ") + "): correct them and restart clamd";
    }
    const std::vector<std::string> missing = missingAlertLines(conf);
    if (!missing.empty()) {
      return where + " passes as clean what it cannot examine (an archive member past its " +
             "MaxFileSize or MaxScanSize, archives nested past MaxRecursion, an encrypted " +
             "archive), as " + conf.path + " stands: add " + joined(missing, " and ") + " to " +
             conf.path + " and restart clamd (systemctl restart clamav-daemon)";
    }
    detail = where + " reports what it cannot examine (" + conf.path +
             ": AlertExceedsMax and AlertEncryptedArchive on); its limits: " + limitsText(conf);
    return "";
  }
  const ProbeOutcome probe = probeClamd(address, timeout);
  if (!probe.answered) {
    answered = false;
    return where + " answers but cannot be checked: " + joined(probe.problems, "; ");
  }
  if (!probe.missing.empty()) {
    return where + " passes as clean what it cannot examine (" + joined(probe.problems, ", ") +
           "): add " + joined(probe.missing, " and ") +
           " to that clamd's clamd.conf (ScanArchive must not be no) and restart it";
  }
  // The detail carries the reason the configuration was not relied on, so the operator sees why
  // the clamd was probed instead.
  detail = where + " reports what it cannot examine (" + untrusted + "; asked: an " +
           "encrypted ZIP and a file past its limits came back as found)";
  return "";
}

}  // namespace

// The temporary Start lives until finish() returns, then goes away without the engine it handed
// over.
std::unique_ptr<RunEngine> RunEngine::start(std::string& reason) { return begin().finish(reason); }

// Leaves the Start in one of four states for finish(): failed_ set, clamds_ filled, systemSocket_
// filled, or the service launched, with launchFailure_ for a launch that failed. Nothing is
// reported here.
RunEngine::Start RunEngine::begin() {
  // Ones inherited from elsewhere are not this run's.
  unsetenv(kServiceVariable);
  unsetenv(kInspectionVariable);
  Start starting;
  // The constructor is private, so std::make_unique could not call it.
  starting.engine_.reset(new RunEngine());
  RunEngine& engine = *starting.engine_;
  try {
    engine.timeoutSeconds_ = scanTimeoutSeconds();
    limitsFromEnvironment();
    starting.maxAgeDays_ = databaseMaxAgeDays();
    if (const char* clamd = environment("ZEBSCAN_CLAMD")) {
      starting.clamds_ = parseClamdList(clamd);
      return starting;
    }
    // Signatures named by the operator rule out the system clamd, which would scan with its own
    // database.
    if (environment("ZEBSCAN_SIGNATURES") == nullptr) {
      starting.systemConf_ = clamdConfPath();
      const std::string socket = readClamdConf(starting.systemConf_).localSocket;
      // The length must be strictly smaller than sun_path to leave room for the terminating NUL. A
      // socket that does not fit, or has no slash, leads to the launch of the service below.
      if (!socket.empty() && socket.size() < sizeof(sockaddr_un{}.sun_path) &&
          socket.find('/') != std::string::npos) {
        // Asked by finish(), not here: a clamd that hangs must not hold up
        // the checks of the setup.
        starting.systemSocket_ = socket;
        return starting;
      }
    }
  } catch (const EngineStartError& e) {
    // Kept rather than thrown, so that the caller hears of it from finish().
    starting.failed_ = e.what();
    return starting;
  }
  // The signatures load in the service while the caller goes on.
  engine.process_ = ServiceProcess::launch({}, starting.launchFailure_);
  return starting;
}

// On success systemSocket_ stays set, which later tells finish() to export it. On failure it is
// cleared and the service is launched only now, so this path gains no head start on loading the
// signatures.
void RunEngine::Start::askSystemClamd() {
  std::string description, why;
  const ClamdAddress address = parseClamdAddress(systemSocket_);
  if (sessionOpens(SessionEngine::Peer::kClamd, {address}, engine_->timeoutSeconds_, description,
                   why)) {
    clamds_ = {address};
    return;
  }
  systemClamdSkipped_ =
      "the system clamd (the LocalSocket of " + systemConf_ + ") does not answer: " + why;
  systemSocket_.clear();
  engine_->process_ = ServiceProcess::launch({}, launchFailure_);
}

std::unique_ptr<RunEngine> RunEngine::Start::finish(std::string& reason) {
  reason.clear();
  if (!failed_ && !systemSocket_.empty()) {
    try {
      askSystemClamd();
    } catch (const EngineStartError& e) {
      failed_ = e.what();
    }
  }
  // Takes ownership before the checks, so each early return below destroys the engine and with it
  // any service process it holds. It also leaves engine_ null, which is why finish() works only
  // once.
  std::unique_ptr<RunEngine> engine = std::move(engine_);
  if (failed_) {
    reason = *failed_;
    return nullptr;
  }
  if (!clamds_.empty()) {
    try {
      if (!engine->useClamds(std::move(clamds_), reason)) return nullptr;
    } catch (const EngineStartError& e) {
      reason = e.what();
      return nullptr;
    }
    // Set only for the system clamd; servers listed by the operator are in ZEBSCAN_CLAMD already.
    if (!systemSocket_.empty()) setenv("ZEBSCAN_CLAMD", systemSocket_.c_str(), 1);
  } else {
    // Puts the launch failure in the reason first, since the next condition then skips
    // awaitService() and nothing else would fill it.
    if (!engine->process_) reason = launchFailure_;
    if (!engine->process_ || !engine->awaitService(reason)) {
      if (!systemClamdSkipped_.empty()) reason += "; " + systemClamdSkipped_;
      return nullptr;
    }
  }
  if (!engine->service_ && !engine->startInspection(reason)) return nullptr;
  // Must run before the age check: for clamd, databaseTime_ is still 0 until this call reads it
  // from the description.
  engine->noteDatabase();
  if (const std::string old =
          databaseAgeWarning(engine->databaseTime_, std::time(nullptr), maxAgeDays_);
      !old.empty()) {
    engine->warnings_.push_back(old);
  }
  return engine;
}

// Goes through the whole list instead of stopping at the first that answers, because scans may
// reach a later server too. Dead servers cost a warning as long as one serves; a server that
// answers but hides what it cannot examine ends the start.
bool RunEngine::useClamds(std::vector<ClamdAddress> addresses, std::string& reason) {
  const ClamdConf conf = readClamdConf(clamdConfPath());
  std::vector<std::string> dead, serving;
  for (const ClamdAddress& address : addresses) {
    std::string description, why, detail;
    if (!sessionOpens(SessionEngine::Peer::kClamd, {address}, timeoutSeconds_, description, why)) {
      dead.push_back(why);
      continue;
    }
    bool answered = true;
    const std::string problem = settingsProblem(address, conf, timeoutSeconds_, detail, answered);
    if (!answered) {
      dead.push_back(problem);
      continue;
    }
    if (!problem.empty()) {
      reason = problem;
      return false;
    }
    if (serving.empty()) {
      description_ = description;
      // The loop variable is a reference into the vector, so the pointer difference is its index.
      // With the first of three servers dead and the second answering, serving_ becomes 1.
      serving_ = static_cast<std::size_t>(&address - addresses.data());
    }
    serving.push_back(describeClamdAddress(address));
    details_.push_back(detail);
  }
  if (serving.empty()) {
    reason = "no clamd of ZEBSCAN_CLAMD answers: " + joined(dead, "; ") +
             "; start clamd there or correct ZEBSCAN_CLAMD";
    return false;
  }
  if (!dead.empty()) {
    warnings_.push_back(joined(dead, "; ") + "; the scans go to " + joined(serving, " and ") +
                        " instead: start that clamd or take it out of ZEBSCAN_CLAMD");
  }
  // The full list is kept, dead servers included and in the same order, so serving_ still points
  // at the right entry.
  addresses_ = std::move(addresses);
  return true;
}

void RunEngine::noteDatabase() {
  // The service has reported its count and date in awaitService(); a clamd's date has to be parsed
  // from its version text. Either way the line is inserted at the front, ahead of the details
  // useClamds() gathered.
  if (service_) {
    details_.insert(details_.begin(),
                    "database: " + std::to_string(signatures_) + " signatures" +
                        (databaseTime_ == 0 ? "" : ", made " + databaseDateText(databaseTime_)));
    return;
  }
  // "ClamAV 1.4.6/27860/Tue Dec 23 09:29:36 2025 (clamd at ...)"
  const std::string version = description_.substr(0, description_.find(" (clamd at "));
  // If the marker is absent, find() returns npos and the whole description is taken as the
  // version.
  databaseTime_ = clamdDatabaseTime(version);
  details_.insert(
      details_.begin(),
      "database: " + (databaseTime_ == 0
                          ? std::string("clamd's VERSION names no date (") + version + ")"
                          : "made " + databaseDateText(databaseTime_)));
}

std::string RunEngine::whereText() const {
  if (service_) return "the scan service at " + addressText(addresses_.front());
  std::string text;
  for (const ClamdAddress& address : addresses_) {
    // The first address gets the full wording and later ones the bare address, giving "clamd at A
    // or B".
    text += text.empty() ? describeClamdAddress(address) : " or " + addressText(address);
  }
  return text;
}

std::string RunEngine::failoverWarning(std::string_view engineLine) const {
  constexpr std::string_view kAt = "(clamd at ";
  const std::size_t at = engineLine.rfind(kAt);
  if (service_ || at == std::string_view::npos || !engineLine.ends_with(")")) return "";
  // For "ClamAV (clamd at B)" the marker starts at 7 and is 10 long; of 19 characters, 19 - 1 - 7
  // - 10 leaves 1, the "B". The length cannot go below zero, since the marker ends in a blank and
  // the closing bracket must therefore follow it.
  const std::string_view served =
      engineLine.substr(at + kAt.size(), engineLine.size() - 1 - at - kAt.size());
  // Servers before serving_ were already dead at start-up, so an answer from one of them is no
  // failover and gives no warning.
  for (std::size_t i = serving_ + 1; i < addresses_.size(); ++i) {
    if (addressText(addresses_[i]) == served) {
      return describeClamdAddress(addresses_[serving_]) +
             " stopped answering during the run; the scans go to " +
             describeClamdAddress(addresses_[i]) + " instead: start that clamd again";
    }
  }
  return "";
}

bool RunEngine::answers(std::string& why) const {
  // A scan, not only a VERSION: an engine whose scanning has stopped may
  // still answer that.
  const auto scansAny = [&](const std::vector<ClamdAddress>& addresses, const char* what) {
    std::string failures;
    for (const ClamdAddress& address : addresses) {
      // One working address is enough for the group, and failures are collected in case none
      // works. The caller's text is written only when the whole group has failed.
      const std::string problem = smallScanProblem(address, timeoutSeconds_);
      if (problem.empty()) return true;
      failures += (failures.empty() ? "" : "; ") + std::string(what) + addressText(address) + ": " +
                  problem;
    }
    why = failures;
    return false;
  };
  if (!scansAny(addresses_, service_ ? "the scan service at " : "clamd at ")) return false;
  // Asked separately, since a working clamd says nothing about the inspection service; both must
  // scan for the engine to count as answering.
  return !inspection_ ||
         scansAny({parseClamdAddress(inspection_->socketPath())}, "the scan service at ");
}

// Needs process_ to be set, which finish() checks first. The signature count and date are read
// after awaitReady() has succeeded.
bool RunEngine::awaitService(std::string& reason) {
  if (!process_->awaitReady(reason)) return false;
  signatures_ = process_->signatures();
  databaseTime_ = process_->databaseTime();
  const std::string socket = process_->socketPath();
  setenv(kServiceVariable, socket.c_str(), 1);
  service_ = true;
  addresses_ = {parseClamdAddress(socket)};
  std::string why;
  if (!sessionOpens(SessionEngine::Peer::kService, addresses_, timeoutSeconds_, description_,
                    why)) {
    reason = "the scan service does not answer: " + why;
    // Withdraws the variable set above, so that no child process is pointed at a service that
    // failed its check.
    unsetenv(kServiceVariable);
    return false;
  }
  return true;
}

// Needs addresses_ filled, because the servers are passed to the new process as one
// comma-separated argument. The variable is exported only after a session has opened.
bool RunEngine::startInspection(std::string& reason) {
  std::string list;
  for (const ClamdAddress& address : addresses_) {
    list += (list.empty() ? "" : ",") + addressText(address);
  }
  inspection_ = ServiceProcess::start({list}, reason);
  std::string why, description;
  if (inspection_ &&
      sessionOpens(SessionEngine::Peer::kInspection, {parseClamdAddress(inspection_->socketPath())},
                   timeoutSeconds_, description, why)) {
    setenv(kInspectionVariable, inspection_->socketPath().c_str(), 1);
    return true;
  }
  // A process that started but gave no session puts its own cause here; if none started, the
  // reason from start() is kept. The line below prefixes both.
  if (inspection_) reason = "it does not answer: " + why;
  reason = "cannot start the scan service that opens for clamd what clamd cannot: " + reason;
  return false;
}

std::unique_ptr<RunEngine> RunEngine::inspectionFor(std::vector<ClamdAddress> addresses,
                                                    std::string& reason) {
  std::unique_ptr<RunEngine> engine(new RunEngine());
  try {
    engine->timeoutSeconds_ = scanTimeoutSeconds();
  } catch (const EngineStartError& e) {
    reason = e.what();
    return nullptr;
  }
  // Must precede startInspection(), which reads addresses_. The description, details and database
  // date keep their defaults on this path.
  engine->addresses_ = std::move(addresses);
  if (!engine->startInspection(reason)) return nullptr;
  return engine;
}

// Defined here because the header only forward-declares ServiceProcess, and destroying the
// unique_ptr members needs the complete type.
RunEngine::~RunEngine() = default;

}  // namespace scan

// scan: the virus scanner. Examines every file a DOS path names (with
// /sub, every subdirectory too) with ClamAV and writes the report that
// the system reads its verdict from (scan_report.h).
//
// With ZEBSCAN_SCAN_UPLOAD naming the archive the files came from, what
// only that archive holds (its headers, comments and extra fields, not the
// entries' data, which the files are) is scanned beside them as bytes
// alone; what is found there, or left unread, counts when the files show
// nothing.
//
// The engine is the run's (run_engine.h): the scan service named by
// ZEBSCAN_SCAN_SERVICE, else the clamd servers of ZEBSCAN_CLAMD. Started
// outside a run, scan starts an engine of its own for this one scan.
// With clamd, every file also goes to the scan service that inspects
// beside it (ZEBSCAN_SCAN_INSPECTION), started for this scan alone when
// the run has none, so that what clamd cannot open does not pass as
// clean. This program never loads libclamav itself, so it starts fast.
//
// Exit status: 0 nothing possibly infected, 1 something possibly
// infected, 2 no report written (bad command line, the engine could not
// start or was lost, the path to scan does not exist, the report could
// not be written). When the scan cannot be done, no report is written and
// the reason goes to standard output, so that the system finds no report;
// an engine's failure also goes to standard error as one line, for the
// run to pass on to the operator.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/resident_program.h"
#include "platform/scan/clamd_address.h"
#include "platform/scan/clamd_conf.h"
#include "platform/scan/command_line.h"
#include "platform/scan/engine_limits.h"
#include "platform/scan/file_check.h"
#include "platform/scan/file_walk.h"
#include "platform/scan/run_engine.h"
#include "platform/scan/scan_report.h"
#include "platform/scan/session_engine.h"

namespace {

constexpr int kClean = 0, kPossiblyInfected = 1, kNoReport = 2;
constexpr char kUploadVariable[] = "ZEBSCAN_SCAN_UPLOAD";

int noReport(const std::string& why) {
  std::printf("scan: %s\r\nNo report written.\r\n", why.c_str());
  return kNoReport;
}

int engineFailure(const std::string& why) {
  std::fprintf(stderr, "scan: %s\n", why.c_str());
  std::fflush(stderr);
  return noReport(why);
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

struct Engines {
  std::unique_ptr<scan::SessionEngine> engine;
  std::unique_ptr<scan::SessionEngine> inspection;  // beside clamd
};

// The run's engine, or one started for this scan alone (kept in `own`).
Engines connectEngine(std::unique_ptr<scan::RunEngine>& own) {
  using scan::SessionEngine;
  const int timeout = scan::scanTimeoutSeconds();
  if (const char* service = environment(scan::kServiceVariable)) {
    return {SessionEngine::connect(SessionEngine::Peer::kService,
                                   {scan::parseClamdAddress(service)}, timeout),
            nullptr};
  }
  std::string reason;
  if (const char* clamd = environment("ZEBSCAN_CLAMD")) {
    Engines engines;
    engines.engine =
        SessionEngine::connect(SessionEngine::Peer::kClamd, scan::parseClamdList(clamd), timeout);
    if (environment(scan::kInspectionVariable) == nullptr) {
      own = scan::RunEngine::inspectionFor(scan::parseClamdList(clamd), reason);
      if (!own) throw scan::EngineStartError(reason);
    }
    engines.inspection = SessionEngine::connect(
        SessionEngine::Peer::kInspection,
        {scan::parseClamdAddress(environment(scan::kInspectionVariable))}, timeout);
    return engines;
  }
  own = scan::RunEngine::start(reason);
  if (!own) throw scan::EngineStartError(reason);
  return connectEngine(own);
}

// The size limits of the clamd asked, when a clamd.conf describes it: a
// file past them is not examined, whatever clamd would answer.
scan::SizeLimits clamdSizeLimits() {
  const char* clamd = environment("ZEBSCAN_CLAMD");
  if (environment(scan::kServiceVariable) != nullptr || clamd == nullptr) return {};
  const std::optional<scan::ClamdConf> conf = scan::confDescribingAny(scan::parseClamdList(clamd));
  if (!conf) return {};
  return {conf->largestFile(), conf->maxScanSize};
}

std::string dosFailure(const dos::DosError& e) {
  return dos::errorMessage(e.code()) + " (error " + std::to_string(e.code()) + ")";
}

// The upload an archive was extracted from, when the run names it
// (ZEBSCAN_SCAN_UPLOAD, a DOS path): its own bytes are scanned beside its
// files, since the archive's comments and extra fields are in no extracted
// file (what is scanned and what counts: scanFilesBesideUpload). Nothing
// when it is gone: no verdict stands on it then (the run checks its pin).
std::optional<scan::FoundFile> uploadItself() {
  const char* upload = environment(kUploadVariable);
  if (upload == nullptr) return std::nullopt;
  try {
    std::vector<scan::FoundFile> whole = scan::findFiles(upload, false);
    if (whole.size() == 1) return whole.front();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Removes an earlier report first, so that a scan that cannot be done
// never leaves an old verdict behind to be read as this one's.
void removeEarlierReport(const std::string& reportPath) {
  if (reportPath.empty()) return;
  try {
    dos::deleteFile(reportPath);
  } catch (const dos::DosError&) {
  }
}

int run(const scan::ScanCommand& command) {
  removeEarlierReport(command.reportPath);
  std::unique_ptr<scan::RunEngine> ownEngine;
  Engines engines;
  try {
    engines = connectEngine(ownEngine);
  } catch (const scan::EngineStartError& e) {
    return engineFailure(std::string("the virus scan engine cannot start: ") + e.what());
  }

  std::vector<scan::FoundFile> files;
  for (const std::string& target : command.targets) {
    try {
      std::vector<scan::FoundFile> more = scan::findFiles(target, command.subdirectories);
      files.insert(files.end(), more.begin(), more.end());
    } catch (const scan::TargetError& e) {
      return noReport(e.what());
    } catch (const dos::DosError& e) {
      return noReport(target + ": " + dosFailure(e));
    }
  }

  scan::ScanResult result;
  try {
    result = scan::scanFilesBesideUpload(
        *engines.engine, files, uploadItself(), clamdSizeLimits(), engines.inspection.get(),
        command.bytesOnly ? scan::ScanDepth::kBytesOnly : scan::ScanDepth::kWhole);
  } catch (const scan::EngineLost& e) {
    return engineFailure(std::string("the virus scan engine was lost: ") + e.what());
  }
  const std::string report = scan::formatReport(
      {command.targets, command.subdirectories, engines.engine->description()}, result);
  if (command.reportPath.empty()) {
    std::fwrite(report.data(), 1, report.size(), stdout);
  } else {
    try {
      scan::writeReport(command.reportPath, report);
    } catch (const dos::DosError& e) {
      // A report cut short (disk full) is not left behind to be read.
      removeEarlierReport(command.reportPath);
      return noReport("cannot write the report " + command.reportPath + ": " + dosFailure(e));
    }
    std::printf("%zu files scanned, %zu possibly infected. Report in %s\r\n", result.scanned,
                result.findings.size(), command.reportPath.c_str());
  }
  return result.findings.empty() ? kClean : kPossiblyInfected;
}

int runCommand(int argc, char** argv) {
  scan::ScanCommand command;
  try {
    command = scan::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const scan::ScanUsageError& e) {
    std::printf("scan: %s\r\n%s\r\n", e.what(), scan::kUsage);
    return kNoReport;
  }
  try {
    return run(command);
  } catch (const std::exception& e) {
    return noReport(e.what());
  }
}

}  // namespace

// scan --resident FD: kept resident by the interpreter of a run
// (resident_program.h), each command a fork of it.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], dos::kResidentSwitch) == 0) {
    return dos::serveAsResident(std::atoi(argv[2]), runCommand);
  }
  return runCommand(argc, argv);
}

#include "src/app/run_sequence.h"

#include "platform/dos/clock.h"
#include "platform/dos/cpu_placement.h"
#include "platform/dos/directory.h"
#include "platform/dos/lock_wait.h"
#include "platform/dos/process.h"
#include "platform/dos/stop_signals.h"
#include "platform/dos/tree.h"
#include "platform/scan/run_engine.h"
#include "src/app/engine_watch.h"
#include "src/app/setup_check.h"
#include "src/integrity/archive_verdict.h"
#include "src/integrity/examined_upload.h"
#include "src/integrity/integrity_check.h"
#include "src/integrity/partial_copy_rules.h"
#include "src/integrity/quarantine.h"
#include "src/inventory/archive_list.h"
#include "src/inventory/usage_snapshot.h"
#include "src/report/event_record.h"
#include "src/report/run_summary.h"
#include "src/run/banner.h"
#include "src/run/configuration.h"
#include "src/run/diagnostics.h"
#include "src/run/fatal_report.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"
#include "src/scan/cleanup.h"
#include "src/scan/contents_listing.h"
#include "src/scan/extraction.h"
#include "src/scan/scan_verdict.h"
#include "src/scan/upload_scan.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

using dos::OpenMode;

// Empties what an interrupted run may have left in the work directory and
// keeps the directory itself, so that the first archive finds it as the
// run log says. Only a run that holds the home's run log may do this: no
// other run is using the work directory then. Partial copies that a killed
// copy left in quarantine go too; those of runs still at work are locked.
// A link or an empty file where the work directory belongs goes first;
// anything else there stops the run before any archive is touched.
void prepareWorkArea(Run& run) {
  run.ownsHome = true;
  try {
    const std::string removed = checkWorkDirectory(true);
    if (!removed.empty()) diagnostics().say(removed);
  } catch (const RunError& error) {
    run.activity = "preparing the work directory " + std::string(home::kWorkDirectory);
    throw FatalStop{error.code(), stepAddress(std::source_location::current()), error.code(),
                    error.detail()};
  }
  dos::emptyTree(home::kWorkDirectory, false);
  removeLeftoverQuarantineCopies(run.state.quarantineDir);
}

// Finishes the start of the scan engine begun with the run (the signatures
// loaded once, or clamd reached). Raises 5 with the engine's reason when it
// cannot start: every archive would otherwise count as possibly infected.
void startScanEngine(scan::RunEngine::Start& starting, std::unique_ptr<scan::RunEngine>& engine) {
  std::string reason;
  engine = starting.finish(reason);
  if (!engine) throw RunError(dos::kIllegalFunctionCall, "the scan engine cannot start: " + reason);
}

// A run over one upload waits while another run holds the run log (a
// night's run, or the check of another upload), for at most
// ZEBSCAN_UPLOAD_WAIT_SECONDS: a board calls its check once, and an
// upload it was refused would wait unexamined. The log is held from then
// on, so that waiting checks take their turns one by one. A log that
// cannot be opened for another reason is left to the run's own open,
// which says why.
void awaitRunLog(Run& run) {
  const int seconds = dos::uploadWaitSeconds();
  try {
    run.awaitedRunLog = dos::openOnceUnlocked(run.state.logPath, OpenMode::kAppend, seconds);
  } catch (const RunError&) {
    return;
  }
  if (run.awaitedRunLog || dos::pendingStopSignal() != 0) return;
  run.uploadWaitedOut = true;
  throw RunError(dos::kPermissionDenied,
                 "the run log \"" + run.state.logPath + "\" (line 2 of " +
                     std::string(home::kConfiguration) + ") was held by " + "another run for " +
                     std::to_string(seconds) + " seconds (ZEBSCAN_UPLOAD_WAIT_SECONDS): " +
                     run.uploadName + " was not examined and waits for the next run");
}

void startUp(Run& run, std::unique_ptr<scan::RunEngine>& engine, EventRecord& events) {
  RunState& s = run.state;
  run.step([&] { clearScreen(); });
  run.activity = "making the home directory " + std::string(home::kHome) + " current";
  run.step([&] { dos::changeDirectory(home::kHomeLowerCase); });
  run.step([&] { run.putTrap(Trap::kGeneral); });
  run.step([&] { clearScreen(); });
  run.step([&] { showBanner(); });
  run.step([&] { dos::changeDirectory(home::kHomeLowerCase); });
  run.step([&] { printLine({"Reading RUZUVI.CFG file........"}); });
  run.activity = "reading the configuration file " + std::string(home::kConfiguration);
  readConfiguration(run);
  // A night's run loads the signatures while the setup is checked; a run
  // over one upload once its turn has come, so that checks waiting for
  // the run log hold no engine meanwhile.
  std::optional<scan::RunEngine::Start> starting;
  if (!run.upload) starting.emplace(scan::RunEngine::begin());
  // A setup that cannot work stops the run with the fatal error report before its log opens.
  run.activity = "checking the setup";
  run.step([&] { checkConfiguration(s); });
  if (run.upload) {
    run.activity = "finding the upload " + *run.upload + " in the target directory";
    run.step([&] { findUpload(run); });
    run.activity = "waiting for the run log";
    run.step([&] { awaitRunLog(run); });
    starting.emplace(scan::RunEngine::begin());
    run.activity = "checking the setup";
  }
  run.step([&] { checkTools(); });
  run.step([&] { startScanEngine(*starting, engine); });
  EngineWatch(engine.get()).started(events);
  // The engine, started before, keeps every CPU for its scans; the
  // commands of the run, one at a time, stay on one while it is theirs.
  dos::keepToCurrentCpu();
  run.activity = "opening the run log";
  run.step([&] {
    run.runLog = run.awaitedRunLog ? std::move(run.awaitedRunLog)
                                   : dos::File::open(s.logPath, OpenMode::kAppend);
  });
  run.activity.clear();
  prepareWorkArea(run);
  run.step([&] { printLine({"Reading Directory of ", s.targetDir}); });
  run.step([&] {
    run.writeLogLine({"ZEBScan run on ", dos::timeOfDay(), " on ", dos::dateText(),
                      " on Target Directory ", s.targetDir});
  });
  run.step([&] { run.writeLogLine({}); });
  run.step([&] { s.startTime = dos::timeOfDay(); });
  const std::time_t listedAt = dos::secondsNow();
  buildArchiveList(run);
  run.step([&] { printLine({"Done !......"}); });
  s.usageBefore = takeUsageSnapshot(run);
  countArchiveList(run);
  checkArchiveListComplete(run, listedAt);
  run.step([&] { showStatusPanel(s.totalArchives); });
  run.step([&] {
    s.lastErrorText.clear();
    s.archiveName.clear();
    s.archiveNo = 0;
    s.movedCount = 0;
  });
  run.step([&] { run.archiveList = dos::File::open(home::kArchiveList, OpenMode::kInput); });
}

void endRun(Run& run) {
  RunState& s = run.state;
  run.step([&] { closeFile(run.archiveList); });
  run.step([&] { dos::changeDirectory(home::kHomeLowerCase); });
  // No contents listing when no archive of the run was intact: the trap
  // reports it as usual, but the operator need not hear of it.
  run.step([&] { dos::deleteFile(home::kContentsListing); }, Diagnose::kNo);
  run.step([&] { dos::deleteFile(home::kArchiveListUpperCase); });
  writeRunTrailer(run);
  s.usageAfter = takeUsageSnapshot(run);
  writeRunSummary(run);
  run.activity = "writing the summary report " + std::string(home::kSummaryReport);
  writeSummaryReport(run);
  run.activity.clear();
  showRunSummary(run);
}

// Whatever else failed, the work directory is left empty, so that the
// next run is not stuck with a full disk or another archive's files.
void leaveWorkAreaEmpty(const Run& run) {
  if (run.ownsHome) dos::emptyTree(home::kWorkDirectory, true);
}

// A stop asked for by a signal: the work directory is emptied and the run
// log says so.
void stopRun(Run& run, int signal) {
  leaveWorkAreaEmpty(run);
  const std::string name = dos::stopSignalName(signal);
  try {
    if (run.runLog && run.runLog->isOpen()) {
      run.writeLogLine(
          {"ZEBScan run stopped by ", name, " on ", dos::timeOfDay(), " on ", dos::dateText()});
    }
  } catch (const RunError&) {
  }
  closeFile(run.archiveList);
  closeFile(run.runLog);
  diagnostics().say(
      "stopped by " + name +
      (run.state.archiveName.empty() ? std::string() : " while at " + run.state.archiveName) +
      "; the work directory was emptied and no archive was lost");
}

// The test, then the quarantine move of a damaged archive or the content
// scan of an intact one. An upload handed over that is no archive, or an
// archive whose transfer may still resume, is scanned as it is instead.
void examineArchive(Run& run) {
  run.step([&] { moveTo(layout::kMessageLine); });
  if (run.upload && !namesZipArchive(run.state.archiveName)) {
    scanUploadAsItIs(run, UploadKind::kNotAnArchive);
    return;
  }
  const IntegrityVerdict verdict = testArchive(run);
  if (verdict == IntegrityVerdict::kDamaged && transferMayResume(run)) {
    scanUploadAsItIs(run, UploadKind::kCutShortArchive);
  } else if (verdict == IntegrityVerdict::kDamaged) {
    handleDamagedArchive(run);
  } else {
    extractArchive(run);
    parseContentsListing(run);
    scanWorkDirectory(run);
    cleanWorkArea(run);
    // Whatever the cleanup could not remove (its list files need disk
    // space) goes now, so the next archive starts in an empty place.
    run.step([&] { dos::emptyTree(home::kWorkDirectory, true); });
  }
}

// The upload against its pin once the verdict was acted on: moved, or
// seen changed by the move, or compared now.
PinNow pinAfterActing(Run& run) {
  const ArchiveEvidence& e = run.evidence;
  if (!e.movedTo.empty()) return PinNow::kMoved;
  if (e.changed) return PinNow::kChanged;
  return compareWithPin(run);
}

// An examination whose upload changed under it is void: the archive is
// examined once more, and left for the next run when it changes again.
void examineUntilSettled(Run& run, EventRecord& events) {
  for (int examination = 1; examination <= kExaminations; ++examination) {
    run.evidence.examination = examination;
    pinArchive(run);
    events.noteArchive(run);
    const ArchiveVerdict before = judgeArchive(run.evidence);
    if (before.action == ArchiveAction::kLeave) {
      leaveForNextRun(run, before);
      return;
    }
    examineArchive(run);
    run.evidence.pinNow = pinAfterActing(run);
    const ArchiveVerdict after = judgeArchive(run.evidence);
    if (!after.voided) return;
    run.step([&] { clearRows(layout::kMessageRow, layout::kArchiveRows); });
    run.evidence = {};
    if (after.action == ArchiveAction::kLeave) {
      leaveForNextRun(run, after);
      return;
    }
    tellAboutUpload(run, after.what, after.why);
  }
}

// What the run's end does to the exit status (exitStatus).
RunOutcome outcomeOf(const Run& run, RunEnd end) {
  RunOutcome o;
  o.end = end;
  o.overOneUpload = run.upload.has_value();
  o.uploadNotExamined = run.uploadMissing || run.uploadWaitedOut;
  o.unfinished = !run.unfinished.empty();
  o.archivesProcessed = run.state.archiveNo;
  o.verdict = run.evidence.verdict;
  o.moved = !run.evidence.movedTo.empty();
  return o;
}

}  // namespace

void processArchive(Run& run, EventRecord& events) {
  RunState& s = run.state;
  run.evidence = {};
  run.step([&] { s.archiveNo += 1; });
  run.step([&] {
    moveTo(layout::kArchiveNoValue);
    printItems({consoleNumber(s.archiveNo), " "});
  });
  run.step([&] { s.archiveName = fieldRead(openedFile(run.archiveList)); });
  run.step([&] {
    clearRows(layout::kFindingRow, layout::kArchiveStartFindingRows);
    clearRows(layout::kMessageRow, layout::kHeadingRows);
  });
  run.step([&] { run.writeLogLine({s.archiveName, " was found and listed"}); });
  examineUntilSettled(run, events);
  // An upload that is no archive had no test, so no test output to delete.
  if (!run.upload || namesZipArchive(s.archiveName)) {
    run.step([&] { runChildCommand(testOutputDeleteCommand()); });
  }
  run.step([&] { clearRows(layout::kMessageRow, layout::kArchiveRows); });
  // A moved archive's run log lines went to the disk before its delete;
  // its events line goes there before the next move's delete, or with the
  // run's own line at the end.
  events.writeArchive(run);
  if (!run.evidence.movedTo.empty()) run.unsyncedEvents = events.path();
}

int runSequence(const std::optional<std::string>& upload) {
  Run run;
  run.upload = upload;
  dos::catchStopSignals();
  // Lines written while the screen is live on the same terminal would
  // land over it: they wait for the end of the run.
  if (dos::outputIsTerminal() && dos::errorsAreTerminal()) diagnostics().holdUntilFinish();
  int status = 0;
  std::string stopReason;  // for the events file
  std::optional<Cause> stopCause;
  EventRecord events = EventRecord::fromEnvironment();
  std::unique_ptr<scan::RunEngine> engine;  // held to the end of the run
  try {
    startUp(run, engine, events);
    EngineWatch watch(engine.get());
    while (!run.atEnd(run.archiveList)) {
      dos::reviewCpuPlacement();
      processArchive(run, events);
      if (watch.lostAfterArchive(run)) break;
    }
    endRun(run);
    leaveWorkAreaEmpty(run);
    status = exitStatus(outcomeOf(run, RunEnd::kFinished));
  } catch (const FatalStop& stop) {
    showFatalReport(stop);
    closeFile(run.archiveList);
    closeFile(run.runLog);
    leaveWorkAreaEmpty(run);
    stopReason = explainFatalStop(stop, run.activity, run.state);
    stopCause = zebscan::stopCause(stop, run.activity, run.state);
    diagnostics().say(stopReason);
    status = exitStatus(outcomeOf(run, RunEnd::kFatalStop));
  } catch (const StopRequest& request) {
    stopReason = std::string("stopped by ") + dos::stopSignalName(request.signal);
    stopCause = Cause{0, "signal"};
    stopRun(run, request.signal);
    RunOutcome outcome = outcomeOf(run, RunEnd::kSignal);
    outcome.signal = request.signal;
    status = exitStatus(outcome);
  }
  events.writeRun(run, status, stopReason, stopCause);
  diagnostics().summarize(run.state.logPath);
  return status;
}

}  // namespace zebscan

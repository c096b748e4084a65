#include "run/run_sequence.h"

#include "dos/clock.h"
#include "dos/directory.h"
#include "integrity/integrity_test.h"
#include "integrity/quarantine.h"
#include "inventory/archive_list.h"
#include "inventory/usage_snapshot.h"
#include "report/run_summary.h"
#include "run/banner.h"
#include "run/configuration.h"
#include "run/fatal_report.h"
#include "run/field_read.h"
#include "run/screen.h"
#include "scan/cleanup.h"
#include "scan/contents_listing.h"
#include "scan/extraction.h"
#include "scan/scan_verdict.h"
#include "tools/child_command.h"

namespace zebscan {
namespace {

using dos::OpenMode;

void startUp(Run& run) {
  RunState& s = run.state;
  run.step([&] { clearScreen(); });                                               // 1
  run.step([&] { dos::changeDirectory("\\ruzuvi"); });                            // 2
  run.step([&] { run.putTrap(Trap::kGeneral); });                                 // 3
  run.step([&] { clearScreen(); });                                               // 4
  run.step([&] { showBanner(); });                                                // 5
  run.step([&] { dos::changeDirectory("\\ruzuvi"); });                            // 6
  run.step([&] { printLine({"Reading RUZUVI.CFG file........"}); });              // 7
  readConfiguration(run);                                                         // 8
  run.step([&] { run.runLog = dos::File::open(s.logPath, OpenMode::kAppend); });  // 9
  run.step([&] { printLine({"Reading Directory of ", s.targetDir}); });           // 10
  run.step([&] {                                                                  // 11
    run.writeLogLine({"ZEBScan run on ", dos::timeOfDay(), " on ", dos::dateText(),
                      " on Target Directory ", s.targetDir});
  });
  run.step([&] { run.writeLogLine({}); });              // 12
  run.step([&] { s.startTime = dos::timeOfDay(); });    // 13
  buildArchiveList(run);                                // 14
  run.step([&] { printLine({"Done !......"}); });       // 15
  s.usageBefore = takeUsageSnapshot(run);               // 16
  countArchiveList(run);                                // 17
  run.step([&] { showStatusPanel(s.totalArchives); });  // 18
  run.step([&] {                                        // 19
    s.lastErrorText.clear();
    s.archiveName.clear();
    s.archiveNo = 0;
    s.movedCount = 0;
  });
  run.step([&] { run.archiveList = dos::File::open("ruzuvi.lst", OpenMode::kInput); });  // 20
}

void endRun(Run& run) {
  RunState& s = run.state;
  run.step([&] { closeFile(run.archiveList); });        // 1
  run.step([&] { dos::changeDirectory("\\ruzuvi"); });  // 2
  run.step([&] { dos::deleteFile("filelist.zeb"); });   // 3
  run.step([&] { dos::deleteFile("RUZUVI.LST"); });     // 4
  writeRunTrailer(run);                                 // 5
  s.usageAfter = takeUsageSnapshot(run);                // 6
  writeRunSummary(run);                                 // 7
  writeSummaryReport(run);
  showRunSummary(run);
}

}  // namespace

void processArchive(Run& run) {
  RunState& s = run.state;
  run.step([&] { s.archiveNo += 1; });  // R1
  run.step([&] {                        // R2
    moveTo(2, 73);
    printItems({consoleNumber(s.archiveNo), " "});
  });
  run.step([&] { s.archiveName = fieldRead(openedFile(run.archiveList)); });  // R3
  run.step([&] {                                                              // R4
    clearRows(11, 4);
    clearRows(10, 1);
  });
  run.step([&] { run.writeLogLine({s.archiveName, " was found and listed"}); });  // R5
  run.step([&] { moveTo(10, 1); });                                               // R6
  const Verdict verdict = testArchive(run);                                       // R7
  if (verdict == Verdict::kDamaged) {                                             // R8
    handleDamagedArchive(run);
  } else {  // R9
    extractArchive(run);
    parseContentsListing(run);
    scanWorkDirectory(run);
    cleanWorkArea(run);
  }
  run.step([&] { runChildCommand("del crcchk.lst > nul"); });  // R10
  run.step([&] { clearRows(10, 7); });                         // R11
}

int runSequence() {
  Run run;
  try {
    startUp(run);
    while (!run.atEnd(run.archiveList)) processArchive(run);
    endRun(run);
    return 0;
  } catch (const FatalStop& stop) {
    showFatalReport(stop);
    closeFile(run.archiveList);
    closeFile(run.runLog);
    return 255;
  }
}

}  // namespace zebscan

#include "scan/extraction.h"

#include "dos/directory.h"
#include "dos/drive_map.h"
#include "dos/tree.h"
#include "run/screen.h"
#include "scan/path_confinement.h"
#include "tools/child_command.h"

namespace zebscan {

bool inWorkDirectory() {
  const dos::DriveMap& map = dos::DriveMap::instance();
  return samePath(map.currentDirectory(), map.absolute(kWorkDirectory));
}

void extractArchive(Run& run) {
  const RunState& s = run.state;
  run.evidence.workDirectoryEmpty = false;
  run.evidence.extractionRan = false;
  const std::string archive = quoted(s.targetDir) + "\\" + quoted(s.archiveName);
  run.step([&] { clearRows(10, 2); });  // 1
  run.step([&] { moveTo(10, 1); });     // 2
  run.step([&] { printLine({"Reading Contents of ", s.archiveName, "      "}); });
  run.step([&] { runChildCommand("pkunzip -vr " + archive + " > filelist.zeb"); });  // 3
  run.step([&] { moveTo(11, 1); });                                                  // 4
  run.step([&] { printLine({"Unzipping File to Work Directory"}); });
  run.step([&] { dos::makeDirectory("TEMPDIR"); });              // 5
  run.step([&] { dos::changeDirectory("\\RUZUVI\\TEMPDIR"); });  // 6
  run.step([&] {                                                 // 7
    // A failed change (already reported) leaves the home directory
    // current, where the archiver would overwrite the system's own files.
    if (!inWorkDirectory()) return;
    run.evidence.workDirectoryEmpty = dos::emptyTree(kWorkDirectory, false);
    if (!run.evidence.workDirectoryEmpty) return;
    run.evidence.extractionRan = true;
    runChildCommand("pkunzip -d -o -jhsr " + archive + " > nul");
  });
  run.step([&] { dos::changeDirectory("\\RUZUVI"); });  // 8
}

}  // namespace zebscan

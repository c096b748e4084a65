#include "src/scan/extraction.h"

#include "platform/dos/directory.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/tree.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"
#include "src/scan/path_confinement.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {

bool inWorkDirectory() {
  const dos::DriveMap& map = dos::DriveMap::instance();
  return samePath(map.currentDirectory(), map.absolute(home::kWorkDirectory));
}

namespace {

// The listing of the archive before goes before this one is written, so
// that the redirection makes a new file instead of cutting the old one
// short: ext4 writes a file cut to nothing out to the disk at its close
// (auto_da_alloc), and with `discard` the next cut waits for the device to
// discard those blocks, for every intact archive. A new file that is
// removed again within seconds never reaches the disk at all. Quietly:
// where it cannot go, the redirection cuts it short as before.
void removeEarlierListing() {
  try {
    dos::deleteFile(home::kContentsListing);
  } catch (const dos::DosError&) {
  }
}

}  // namespace

void extractArchive(Run& run) {
  const RunState& s = run.state;
  run.evidence.workDirectoryEmpty = false;
  run.evidence.extractionRan = false;
  const std::string archive = archiveArgument(s.targetDir, s.archiveName);
  run.step([&] { clearRows(layout::kMessageRow, layout::kExtractionRows); });
  run.step([&] { moveTo(layout::kMessageLine); });
  run.step([&] { printLine({"Reading Contents of ", s.archiveName, "      "}); });
  removeEarlierListing();
  run.step([&] { runChildCommand(listingCommand(archive)); });
  run.step([&] { moveTo(layout::kFindingLine); });
  run.step([&] { printLine({"Unzipping File to Work Directory"}); });
  run.step([&] { dos::makeDirectory(home::kWorkDirectoryName); });
  run.step([&] { dos::changeDirectory(home::kWorkDirectory); });
  run.step([&] {
    // A failed change (already reported) leaves the home directory
    // current, where the archiver would overwrite the system's own files.
    if (!inWorkDirectory()) return;
    run.evidence.workDirectoryEmpty = dos::emptyTree(home::kWorkDirectory, false);
    if (!run.evidence.workDirectoryEmpty) return;
    run.evidence.extractionRan = true;
    runChildCommand(extractionCommand(archive));
  });
  run.step([&] { dos::changeDirectory(home::kHome); });
}

}  // namespace zebscan

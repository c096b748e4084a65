#include "src/inventory/archive_list.h"

#include "platform/dos/directory.h"
#include "src/run/diagnostics.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {

void findUpload(Run& run) {
  const std::optional<std::string> name = dos::dosNameIn(run.state.targetDir, *run.upload);
  if (!name) {
    run.uploadMissing = true;
    throw RunError(dos::kFileNotFound, *run.upload + " is no file of the target directory " +
                                           run.state.targetDir + ": nothing was examined");
  }
  run.uploadName = *name;
}

void buildArchiveList(Run& run) {
  const RunState& s = run.state;
  const std::string listing = run.upload ? uploadListingCommand(s.targetDir, run.uploadName)
                                         : archiveListingCommand(s.targetDir);
  run.step([&] { runChildCommand(listing); });
  run.step([&] { runChildCommand(archiveListSortCommand()); });
  run.step([&] { runChildCommand(unsortedListDeleteCommand()); });
}

void checkArchiveListComplete(Run& run, std::time_t listedAt) {
  const RunState& s = run.state;
  if (run.upload) return;  // one name, looked for by itself
  const std::size_t uploads =
      dos::countNormalFiles(s.targetDir + "\\" + std::string(kArchivePattern), listedAt);
  if (static_cast<std::size_t>(s.totalArchives) >= uploads) return;
  const std::string shortfall = "the archive list names " + std::to_string(s.totalArchives) +
                                " of the " + std::to_string(uploads) + " archives in " +
                                s.targetDir;
  diagnostics().say(shortfall +
                    " (a full disk in the home directory?); the others were not "
                    "examined and wait for the next run");
  run.noteUnfinished(shortfall);
}

void countArchiveList(Run& run) {
  RunState& s = run.state;
  std::unique_ptr<dos::File> list;
  run.step([&] { list = dos::File::open(home::kArchiveList, dos::OpenMode::kInput); });
  run.step([&] { s.totalArchives = 0; });
  while (!run.atEnd(list)) {
    run.step([&] { s.totalArchives += 1; });
    run.step([&] { fieldRead(openedFile(list)); });
  }
  run.step([&] { closeFile(list); });
}

}  // namespace zebscan

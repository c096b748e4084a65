#include "src/scan/cleanup.h"

#include <functional>
#include <memory>
#include <optional>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory.h"
#include "src/run/field_read.h"
#include "src/run/home_layout.h"
#include "src/run/screen.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

// One pass over a working list: each field read, when it lies below
// `area`, is handed to `act`.
void actOnListedPaths(Run& run, std::string_view listName, std::string_view area,
                      Confinement confinement, const std::function<void(const std::string&)>& act) {
  std::unique_ptr<dos::File> list;
  std::string path;
  run.step([&] { list = dos::File::open(listName, dos::OpenMode::kInput); });
  while (!run.atEnd(list)) {
    run.step([&] { path = fieldRead(openedFile(list)); });
    run.step([&] {
      if (std::optional<std::string> confined = confinedPath(path, area, confinement)) {
        act(*confined);
      }
    });
  }
  run.step([&] { closeFile(list); });
}

}  // namespace

bool listFilePresent(std::string_view pattern, std::string_view expected) {
  std::optional<std::string> first = dos::findFirstNormalFile(pattern);
  return first && dos::asciiUpper(*first) == expected;
}

void deleteListedFiles(Run& run, std::string_view listName, std::string_view area) {
  actOnListedPaths(run, listName, area, Confinement::kBelow,
                   [](const std::string& path) { dos::deleteFile(path); });
}

void removeListedDirectories(Run& run, std::string_view listName, std::string_view area,
                             Confinement confinement) {
  actOnListedPaths(run, listName, area, confinement,
                   [](const std::string& path) { dos::removeDirectory(path); });
}

void cleanWorkArea(Run& run) {
  bool present = false;
  run.step([&] { moveTo(layout::kFindingLine); });
  run.step([&] { printLine({"Cleaning Up Temp Work Area.."}); });
  run.step([&] { moveTo(layout::kCommandOutputLine); });

  // Kill-file pass, general error trap.
  run.step(
      [&] { present = listFilePresent(home::kKillFilePattern, home::kKillFileListUpperCase); });
  if (present) {
    run.step([&] { runChildCommand(killFileSortCommand()); });
    deleteListedFiles(run, home::kFirstWorkingList);
    run.step([&] { dos::deleteFile(home::kFirstWorkingList); });
  }
  run.step([&] { moveTo(layout::kCommandOutputLine); });
  run.step([&] { run.putTrap(Trap::kSilent); });

  // Remaining-files pass, silent error trap.
  run.step([&] { runChildCommand(remainingFilesListingCommand()); });
  run.step([&] { runChildCommand(workingListSortCommand()); });
  deleteListedFiles(run, home::kSecondWorkingList);
  run.step([&] { runChildCommand(firstWorkingListDeleteCommand()); });
  run.step([&] { runChildCommand(secondWorkingListDeleteCommand()); });
  run.step([&] { run.putTrap(Trap::kGeneral); });
  run.step([&] { moveTo(layout::kCommandOutputLine); });

  // Kill-directory pass, general error trap.
  run.step([&] {
    present = listFilePresent(home::kKillDirectoryPattern, home::kKillDirectoryListUpperCase);
  });
  if (present) {
    run.step([&] { runChildCommand(killDirectorySortCommand()); });
    removeListedDirectories(run, home::kFirstWorkingList);
    run.step([&] { runChildCommand(firstWorkingListDeleteShownCommand()); });
  }
  run.step([&] { runChildCommand(killFileListDeleteCommand()); });
  run.step([&] { runChildCommand(killDirectoryListDeleteCommand()); });
  run.step([&] { run.putTrap(Trap::kSilent); });
  run.step([&] { moveTo(layout::kCommandOutputLine); });

  // Directory pass, silent error trap.
  run.step([&] { runChildCommand(homeDirectoriesListingCommand()); });
  run.step([&] { runChildCommand(workingListSortCommand()); });
  // Only the work directory and what lies below it: a quarantine directory
  // or anything else an operator keeps in the home directory stays.
  removeListedDirectories(run, home::kSecondWorkingList, home::kWorkDirectory,
                          Confinement::kAreaOrBelow);
  run.step([&] { runChildCommand(firstWorkingListDeleteCommand()); });
  run.step([&] { runChildCommand(secondWorkingListDeleteCommand()); });
  run.step([&] { run.putTrap(Trap::kGeneral); });
}

}  // namespace zebscan

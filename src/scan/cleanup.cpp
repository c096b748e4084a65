#include "src/scan/cleanup.h"

#include <functional>
#include <memory>
#include <optional>

#include "platform/dos/ascii_case.h"
#include "platform/dos/directory.h"
#include "src/run/field_read.h"
#include "src/run/screen.h"
#include "src/tools/child_command.h"

namespace zebscan {
namespace {

// One pass over a working list: each field read, when it lies below
// `area`, is handed to `act`.
void actOnListedPaths(Run& run, const std::string& listName, std::string_view area,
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

bool listFilePresent(const std::string& pattern, const std::string& expected) {
  std::optional<std::string> first = dos::findFirstNormalFile(pattern);
  return first && dos::asciiUpper(*first) == expected;
}

void deleteListedFiles(Run& run, const std::string& listName, std::string_view area) {
  actOnListedPaths(run, listName, area, Confinement::kBelow,
                   [](const std::string& path) { dos::deleteFile(path); });
}

void removeListedDirectories(Run& run, const std::string& listName, std::string_view area,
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
  run.step([&] { present = listFilePresent("\\ruzuvi\\killfile.*", "KILLFILE.LST"); });
  if (present) {
    run.step([&] { runChildCommand("sort /r < killfile.lst > zeb1.lst"); });
    deleteListedFiles(run, "zeb1.lst");
    run.step([&] { dos::deleteFile("zeb1.lst"); });
  }
  run.step([&] { moveTo(layout::kCommandOutputLine); });
  run.step([&] { run.putTrap(Trap::kSilent); });

  // Remaining-files pass, silent error trap.
  run.step([&] { runChildCommand("dir/b /a:-d /s \\ruzuvi\\tempdir\\*.* > zeb1.lst"); });
  run.step([&] { runChildCommand("sort /r < zeb1.lst > zeb2.lst"); });
  deleteListedFiles(run, "zeb2.lst");
  run.step([&] { runChildCommand("del zeb1.lst > nul"); });
  run.step([&] { runChildCommand("del zeb2.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kGeneral); });
  run.step([&] { moveTo(layout::kCommandOutputLine); });

  // Kill-directory pass, general error trap.
  run.step([&] { present = listFilePresent("\\ruzuvi\\killdir.*", "KILLDIR.LST"); });
  if (present) {
    run.step([&] { runChildCommand("sort /r < killdir.lst > zeb1.lst"); });
    removeListedDirectories(run, "zeb1.lst");
    run.step([&] { runChildCommand("del zeb1.lst"); });
  }
  run.step([&] { runChildCommand("del killfile.lst > nul"); });
  run.step([&] { runChildCommand("del killdir.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kSilent); });
  run.step([&] { moveTo(layout::kCommandOutputLine); });

  // Directory pass, silent error trap.
  run.step([&] { runChildCommand("dir/b /a:d /s \\ruzuvi > zeb1.lst"); });
  run.step([&] { runChildCommand("sort /r < zeb1.lst > zeb2.lst"); });
  // Only the work directory and what lies below it: a quarantine directory
  // or anything else an operator keeps in the home directory stays.
  removeListedDirectories(run, "zeb2.lst", kWorkDirectory, Confinement::kAreaOrBelow);
  run.step([&] { runChildCommand("del zeb1.lst > nul"); });
  run.step([&] { runChildCommand("del zeb2.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kGeneral); });
}

}  // namespace zebscan

#include "scan/cleanup.h"

#include <functional>
#include <memory>
#include <optional>

#include "dos/ascii_case.h"
#include "dos/directory.h"
#include "run/field_read.h"
#include "run/screen.h"
#include "tools/child_command.h"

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
  run.step([&] { moveTo(11, 1); });  // 1
  run.step([&] { printLine({"Cleaning Up Temp Work Area.."}); });
  run.step([&] { moveTo(12, 1); });  // 2

  // 3: kill-file pass, general error trap.
  run.step([&] { present = listFilePresent("\\ruzuvi\\killfile.*", "KILLFILE.LST"); });
  if (present) {
    run.step([&] { runChildCommand("sort /r < killfile.lst > zeb1.lst"); });
    deleteListedFiles(run, "zeb1.lst");
    run.step([&] { dos::deleteFile("zeb1.lst"); });
  }
  run.step([&] { moveTo(12, 1); });               // 4
  run.step([&] { run.putTrap(Trap::kSilent); });  // 5

  // 6: remaining-files pass, silent error trap.
  run.step([&] { runChildCommand("dir/b /a:-d /s \\ruzuvi\\tempdir\\*.* > zeb1.lst"); });
  run.step([&] { runChildCommand("sort /r < zeb1.lst > zeb2.lst"); });
  deleteListedFiles(run, "zeb2.lst");
  run.step([&] { runChildCommand("del zeb1.lst > nul"); });
  run.step([&] { runChildCommand("del zeb2.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kGeneral); });  // 7
  run.step([&] { moveTo(12, 1); });                // 8

  // 9: kill-directory pass, general error trap.
  run.step([&] { present = listFilePresent("\\ruzuvi\\killdir.*", "KILLDIR.LST"); });
  if (present) {
    run.step([&] { runChildCommand("sort /r < killdir.lst > zeb1.lst"); });
    removeListedDirectories(run, "zeb1.lst");
    run.step([&] { runChildCommand("del zeb1.lst"); });
  }
  run.step([&] { runChildCommand("del killfile.lst > nul"); });  // 10
  run.step([&] { runChildCommand("del killdir.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kSilent); });  // 11
  run.step([&] { moveTo(12, 1); });               // 12

  // 13: directory pass, silent error trap.
  run.step([&] { runChildCommand("dir/b /a:d /s \\ruzuvi > zeb1.lst"); });
  run.step([&] { runChildCommand("sort /r < zeb1.lst > zeb2.lst"); });
  // Only the work directory and what lies below it: a quarantine directory
  // or anything else an operator keeps in the home directory stays.
  removeListedDirectories(run, "zeb2.lst", kWorkDirectory, Confinement::kAreaOrBelow);
  run.step([&] { runChildCommand("del zeb1.lst > nul"); });
  run.step([&] { runChildCommand("del zeb2.lst > nul"); });
  run.step([&] { run.putTrap(Trap::kGeneral); });  // 14
}

}  // namespace zebscan

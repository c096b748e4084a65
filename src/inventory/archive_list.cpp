#include "src/inventory/archive_list.h"

#include "src/run/field_read.h"
#include "src/tools/child_command.h"

namespace zebscan {

void buildArchiveList(Run& run) {
  const RunState& s = run.state;
  run.step([&] { runChildCommand("dir/b " + quoted(s.targetDir) + "\\*.zip > ruzuvi.ls0"); });
  run.step([&] { runChildCommand("sort < ruzuvi.ls0 > ruzuvi.lst"); });
  run.step([&] { runChildCommand("del ruzuvi.ls0 > nul"); });
}

void countArchiveList(Run& run) {
  RunState& s = run.state;
  std::unique_ptr<dos::File> list;
  run.step([&] { list = dos::File::open("ruzuvi.lst", dos::OpenMode::kInput); });
  run.step([&] { s.totalArchives = 0; });
  while (!run.atEnd(list)) {
    run.step([&] { s.totalArchives += 1; });
    run.step([&] { fieldRead(openedFile(list)); });
  }
  run.step([&] { closeFile(list); });
}

}  // namespace zebscan

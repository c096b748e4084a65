#include "src/run/configuration.h"

#include "src/run/field_read.h"
#include "src/run/home_layout.h"

namespace zebscan {

void readConfiguration(Run& run) {
  RunState& s = run.state;
  std::unique_ptr<dos::File> config;
  run.step([&] { config = dos::File::open(home::kConfiguration, dos::OpenMode::kInput); });
  run.step([&] { s.targetDir = fieldRead(openedFile(config)); });
  run.step([&] { s.logPath = fieldRead(openedFile(config)); });
  run.step([&] { s.quarantineDir = fieldRead(openedFile(config)); });
  run.step([&] { s.pauseFlag = fieldRead(openedFile(config)); });
  run.step([&] { closeFile(config); });
}

}  // namespace zebscan

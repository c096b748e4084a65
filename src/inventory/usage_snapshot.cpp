#include "src/inventory/usage_snapshot.h"

#include "src/run/home_layout.h"
#include "src/run/line_read.h"
#include "src/tools/child_command.h"
#include "src/tools/command_catalog.h"

namespace zebscan {
namespace {

std::string trimBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string takeUsageSnapshot(Run& run) {
  const RunState& s = run.state;
  std::unique_ptr<dos::File> listing;
  std::string line, first, second;
  int found = 0;
  run.step([&] { runChildCommand(usageListingCommand(s.targetDir)); });
  run.step([&] { listing = dos::File::open(home::kUsageListing, dos::OpenMode::kInput); });
  while (!run.atEnd(listing) && found == 0) {
    run.step([&] { line = lineRead(openedFile(listing)); });
    if (line.find("Total files listed:") != std::string::npos) {
      run.step([&] { first = line; });
      run.step([&] { line = lineRead(openedFile(listing)); });
      run.step([&] { second = line; });
      run.step([&] { found = 1; });
    }
  }
  run.step([&] { closeFile(listing); });
  std::string usage = trimBlanks(first) + trimBlanks(second);
  run.step([&] { runChildCommand(usageListingDeleteCommand()); });
  return usage;
}

}  // namespace zebscan

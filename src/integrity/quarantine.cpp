#include "integrity/quarantine.h"

#include <string>

#include "dos/directory.h"
#include "dos/path_resolver.h"
#include "run/screen.h"
#include "tools/child_command.h"

namespace zebscan {
namespace {

constexpr std::size_t kCompareChunk = 1 << 20;

// Whether `copy` holds the same bytes as `source` and is another file: only
// then may the source go, so that no archive is ever lost.
bool copyArrived(const std::string& source, const std::string& copy) {
  if (dos::sameFile(source, copy)) return false;
  try {
    auto a = dos::File::open(source, dos::OpenMode::kInput);
    auto b = dos::File::open(copy, dos::OpenMode::kInput);
    const std::uint64_t length = a->length();
    if (length != b->length()) return false;
    for (std::uint64_t at = 0; at < length; at += kCompareChunk) {
      if (a->readAt(at, kCompareChunk) != b->readAt(at, kCompareChunk)) return false;
    }
    return true;
  } catch (const dos::DosError&) {
    return false;
  }
}

bool exists(const std::string& dosPath) {
  try {
    return dos::resolvePath(dosPath).exists;
  } catch (const dos::DosError&) {
    return false;
  }
}

// An earlier, different archive of the same name in quarantine is kept
// under the first free name "NAME.1", "NAME.2", ... instead of being
// replaced by the copy: no archive is ever lost.
void keepEarlierQuarantined(const std::string& source, const std::string& copy) {
  if (!exists(copy) || copyArrived(source, copy)) return;
  for (int n = 1;; ++n) {
    const std::string aside = copy + "." + std::to_string(n);
    if (!exists(aside)) {
      dos::renameFile(copy, aside);
      return;
    }
  }
}

}  // namespace

void quarantineArchive(Run& run, std::string_view separator) {
  RunState& s = run.state;
  const std::string archive = quoted(s.targetDir) + "\\" + quoted(s.archiveName);
  const std::string source = s.targetDir + "\\" + s.archiveName;
  const std::string copy = s.quarantineDir + "\\" + s.archiveName;
  run.step([&] {
    keepEarlierQuarantined(source, copy);
    runChildCommand("copy " + archive + std::string(separator) + quoted(s.quarantineDir));
  });
  run.step([&] {
    if (!copyArrived(source, copy)) throw RunError(dos::kFileNotFound);
    runChildCommand("del " + archive);
  });
  run.step([&] { s.movedCount += 1; });
  run.step([&] {
    moveTo(3, 73);
    printLine({consoleNumber(s.movedCount)});
  });
}

void handleDamagedArchive(Run& run) {
  const RunState& s = run.state;
  run.step([&] { moveTo(11, 1); });
  run.step([&] { printLine({"-> ZEBScan detected that ", s.archiveName, " has Errors !"}); });
  run.step([&] { printLine({"--> ZEBScan is moving ", s.archiveName, " to ", s.quarantineDir}); });
  run.step([&] { run.writeLogLine({"-> ZEBScan detected that ", s.archiveName, " had Errors"}); });
  run.step([&] { run.writeLogLine({"--> ", s.archiveName, " was moved to ", s.quarantineDir}); });
  quarantineArchive(run, ",");
  run.step([&] { moveTo(10, 1); });
}

}  // namespace zebscan
